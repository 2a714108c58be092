// Pictures and sound that never reach the output: a source whose pictures
// none could be decoded (or all lie before the start time) fails instead of
// giving an output of sound alone, and leaves no file; sound that could not
// be decoded, and a damaged stretch, are warnings in the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/decoded_streams.h"
#include "support/remuxed_file.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::RemuxChanges;
using Spoiled = RemuxChanges::Spoiled;

constexpr const char* kEncoded =
    "vcodec=mpeg4\nb=500k\nacodec=aac\nab=128k\nar=44100\nac=2\nasync=1";

class LostContentTest : public testing::TranscodeTest {
 protected:
  // kH264Aac in Matroska, spoiled as asked.
  fs::path Spoilt(Spoiled spoiled, double fromSeconds = 0, double untilSeconds = 1e9) {
    RemuxChanges changes;
    changes.spoiled = spoiled;
    changes.spoilFromSeconds = fromSeconds;
    changes.spoilUntilSeconds = untilSeconds;
    const fs::path file = folder / "spoilt.mkv";
    testing::WriteRemuxed(MediaPath(fixtures::kH264Aac), file, changes);
    return file;
  }

  bool Warned(const std::string& start) const {
    return std::ranges::any_of(
        engine.Warnings(), [&start](const std::string& line) { return line.starts_with(start); });
  }

  fs::path output = folder / "out.mp4";
};

TEST_F(LostContentTest, PicturesNoneOfWhichDecodeFailTheConversion) {
  const fs::path source = Spoilt(Spoiled::kPictures);
  EXPECT_EQ(Convert(source.string(), "", output, kEncoded),
            source.string() +
                ": none of the pictures of stream #0.0 (50 packets) could be decoded, so the "
                "output would have no pictures");
  EXPECT_FALSE(engine.Finished());
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(Warned("Pictures of input stream #0.0: 50 of 50 packets could not be decoded"))
      << ::testing::PrintToString(engine.Warnings());
}

// Nothing, or no picture, past the start time (option "ss").
TEST_F(LostContentTest, AStartTimePastThePicturesFailsTheConversion) {
  RemuxChanges shortPictures;
  shortPictures.picturesUntilSeconds = 1.0;
  const fs::path source = folder / "short_pictures.mkv";
  testing::WriteRemuxed(MediaPath(fixtures::kH264Aac), source, shortPictures);
  const struct {
    std::string start;
    std::string failure;
  } cases[] = {
      {"100", ": the start time 1:40.0 lies past its end (0:02.0)"},
      {"1.5",
       ": the pictures of stream #0.0 end at 0:01.0, before the start time 0:01.5, so the output "
       "would have no pictures"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(Convert(source.string(), "", output, "ss=" + c.start + "\n" + kEncoded),
              source.string() + c.failure);
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(LostContentTest, LostSoundAndADamagedStretchAreWarnings) {
  const struct {
    const char* what;
    Spoiled spoiled;
    double fromSeconds;
    double untilSeconds;
    std::vector<std::string> warnings;  // the start of each
  } cases[] = {
      {"sound none of which decodes",
       Spoiled::kSound,
       0,
       1e9,
       {"Sound of input stream #0.1: ", "Audio #0.1: none of the sound of stream #0.1 ("}},
      {"pictures damaged from 0.8 s to 1.2 s",
       Spoiled::kPictures,
       0.8,
       1.2,
       {"Pictures of input stream #0.0: 10 of 50 packets could not be decoded and were left out"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path source = Spoilt(c.spoiled, c.fromSeconds, c.untilSeconds);
    ASSERT_EQ(Convert(source.string(), "", output, kEncoded), "");
    EXPECT_TRUE(engine.Finished());
    EXPECT_EQ(engine.Warnings().size(), c.warnings.size())
        << ::testing::PrintToString(engine.Warnings());
    for (const std::string& warning : c.warnings) {
      EXPECT_TRUE(Warned(warning)) << warning;
    }
    EXPECT_NE(testing::DecodeEveryStream(output).FirstOfType(AVMEDIA_TYPE_VIDEO), nullptr);
    fs::remove(output);
  }
}

}  // namespace
}  // namespace ombrel
