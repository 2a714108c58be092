// Opening an output refuses what it would leave unused: an encoder's or a
// muxer's own option none of its encoders and not its muxer has, an option
// for reading inputs that no input read, an encoder that takes pictures on a
// device only. Nothing is made for a refused output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine_fixture.h"
#include "fixture_catalogue.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using fixtures::FixturePath;

class OutputOptionUseTest : public testing::EngineTest {
 protected:
  testing::TempFolder folder;
};

TEST_F(OutputOptionUseTest, AnOutputRefusesWhatItWouldLeaveUnused) {
  const struct {
    const char* name;
    const char* fixture;
    const char* beforeInput;  // option text given before the input is opened
    const char* afterInput;   // and after it
    const char* output;
    const char* refusal;  // the start of LastError; "": opened
  } cases[] = {
      {"an encoder's own option, its encoder named", fixtures::kH264Aac, "",
       "vcodec=libx264\nx264-params=keyint=30", "a.mp4", ""},
      {"a muxer's own option, its muxer chosen", fixtures::kH264Aac, "", "movflags=+faststart",
       "b.mp4", ""},
      {"a named encoder whose kind of stream the input lacks", fixtures::kMonoWav, "",
       "vcodec=libx264\ncrf=20", "c.mp4", ""},
      {"an encoder's own option, another encoder", fixtures::kH264Aac, "",
       "vcodec=mpeg4\nx264-params=keyint=30", "d.mp4",
       "Option x264-params was not used by any encoder or the muxer of '"},
      {"a muxer's own option, another muxer", fixtures::kH264Aac, "", "movflags=+faststart",
       "e.mkv", "Option movflags was not used by any encoder or the muxer of '"},
      {"a reading option before the input", fixtures::kH264Aac, "lowres=1\nitsoffset=1", "",
       "f.mp4", ""},
      {"a decoder's option after the input", fixtures::kH264Aac, "", "lowres=1", "g.mp4",
       "Option lowres is one for reading an input, and no input is opened after it"},
      {"a demuxer's option after the input", fixtures::kH264Aac, "", "probesize=5000000", "h.mp4",
       "Option probesize is one for reading an input"},
      {"the engine's input offset after the input", fixtures::kH264Aac, "", "itsoffset=1", "i.mp4",
       "Option itsoffset is one for reading an input"},
      {"an encoder of device pictures", fixtures::kH264Aac, "", "vcodec=h264_vaapi", "j.mp4",
       "Encoder h264_vaapi cannot be opened for '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine.Prepare();
    ASSERT_EQ(Parse(c.beforeInput), "");
    ASSERT_TRUE(engine.OpenInputFile(FixturePath(c.fixture).string())) << engine.LastError();
    ASSERT_EQ(Parse(c.afterInput), "");
    const bool opened = engine.OpenOutputFile((folder / c.output).string());
    EXPECT_EQ(opened, *c.refusal == '\0') << engine.LastError();
    if (!opened) EXPECT_TRUE(engine.LastError().starts_with(c.refusal)) << engine.LastError();
    EXPECT_EQ(engine.OutputFileCount(), opened ? 1 : 0);
  }
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

}  // namespace
}  // namespace ombrel
