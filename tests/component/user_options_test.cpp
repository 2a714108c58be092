// The user's own engine options of an output record: applied after every
// field, the pass-through and the disc target, so that what the user asked
// for is never overridden by what the preset filled in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/ffmpeg_task.h"
#include "component_fixture.h"
#include "engine/engine_testing.h"
#include "engine/opening/output_file.h"
#include "engine/options/option_state.h"

namespace ombrel {
namespace {

using fixtures::FixturePath;
using UserOptionsTest = testing::ComponentTest;

// Gives one fixture file to a new task per case, sets an output from a record plus the user's
// option lines, and compares what was opened with the expected Opened. The run is never started:
// SetOutput already leaves the streams and encoders in place, and EngineTesting reads them from
// the task. The first case has no user lines and shows what the record yields by itself.
struct Opened {
  std::vector<std::string> encoders;  // "copy" for a copied stream
  uint32_t videoTag = 0;              // of the first stream
  int frameWidth = 0;
};

TEST_F(UserOptionsTest, TheUsersLinesWinOverWhatTheRecordSets) {
  const struct {
    const char* name;
    const char* output;
    void (*fill)(TOutputOptions&);
    const char* userOptions;
    Opened expected;
  } cases[] = {
      {"the record alone",
       "divx.avi",
       [](TOutputOptions& o) {
         o.VideoCodec = "mpeg4";
         o.VideoTag = "DIVX";
         o.FrameSize = "176x144";
       },
       "",
       {{"mpeg4", "libmp3lame"}, MKTAG('D', 'I', 'V', 'X'), 176}},
      {"the user's codec and size; the record's tag goes with its codec",
       "h264.avi",
       [](TOutputOptions& o) {
         o.VideoCodec = "mpeg4";
         // With the user's libx264 in place of mpeg4 this tag must not reach the encoder, so the
         // case expects tag 0 and not DIVX.
         o.VideoTag = "DIVX";
         o.FrameSize = "176x144";
       },
       "vcodec=libx264\ns=160x120",
       {{"libx264", "libmp3lame"}, 0, 160}},
      {"the user's size over a disc target's",
       "disc.mpg",
       [](TOutputOptions& o) {
         o.TargetType = 3;
         o.TargetNorm = 1;
       },
       "s=352x288",
       {{"mpeg2video", "ac3"}, 0, 352}},
      {"the user's sound codec over the pass-through",
       "sound.mkv",
       [](TOutputOptions& o) {
         o.VideoCodec = "mpeg4";
         // Expecting libmp3lame rather than "copy" shows that the user's acodec line ends the
         // pass-through.
         o.AudioPassThrough = "aac";
       },
       "acodec=libmp3lame",
       {{"mpeg4", "libmp3lame"}, 0, 320}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int index = component->AddTask(FixturePath(fixtures::kH264Aac).string());
    ASSERT_GE(index, 0) << component->LastError();
    TOutputOptions record;
    c.fill(record);
    // Set after fill, so a UserOptions value written by a fill function would be lost.
    record.UserOptions = c.userOptions;
    ASSERT_TRUE(component->SetOutput(index, (folder / c.output).string(), &record))
        << component->LastError();
    const OutputFile& output = EngineTesting::Output(component->Task(index), 0);
    Opened opened;
    for (const OutputStreamSettings& stream : output.streams) {
      // The order of the streams matters, since the lists are compared element by element:
      // pictures first, then sound.
      opened.encoders.emplace_back(stream.streamCopy ? "copy" : stream.codec->name);
    }
    // Needs at least one stream, and the first must have an encoder; a case that copies its
    // pictures would need another way to read the tag.
    opened.videoTag = output.streams.front().encoder->codec_tag;
    opened.frameWidth = EngineTesting::Options(component->Task(index)).frameWidth;
    EXPECT_EQ(opened.encoders, c.expected.encoders);
    EXPECT_EQ(opened.videoTag, c.expected.videoTag);
    EXPECT_EQ(opened.frameWidth, c.expected.frameWidth);
  }
}

}  // namespace
}  // namespace ombrel
