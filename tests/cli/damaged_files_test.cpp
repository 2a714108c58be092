// Damaged files that made the converter abort, run without end or report
// success for an empty output (tests/data/damaged): each ends promptly as
// converted, with an output that holds pictures or sound, or as failed with
// a message and no output left; in a batch, the good files still convert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "support/bound_libraries.h"
#include "support/decoded_streams.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kDamagedFolder = OMBREL_DAMAGED_MEDIA_DIR;

struct DamagedCase {
  const char* file;
  const char* result;   // what every preset makes of it
  const char* message;  // the end of a failure's message
};

const DamagedCase kDamagedCases[] = {
    // Streams listed, but no packet decodes to anything.
    {"false_success_empty.rmvb", "failed", ": no picture or sound could be decoded"},
    {"false_success_nostream.asf", "failed", ": no picture or sound could be decoded"},
    {"false_success_nostream.avi", "failed", ": no picture or sound could be decoded"},
    // A picture stamped 35 minutes late among pictures of 6 s.
    {"slow_frame_explosion.asf", "converted", ""},
    // A 22-byte program stream: a picture stream of no known codec or size.
    {"swscale_abort_min.mpg", "failed", ""},
    // Matroska whose pictures have no pixel format and never decode.
    {"swscale_abort_mkv.mkv", "failed", ": no picture or sound could be decoded"},
};

class DamagedFilesTest : public BoundLibrariesTest {
 protected:
  CliSandbox sandbox;
};

TEST_F(DamagedFilesTest, EachEndsConvertedWithContentOrFailedWithoutOutput) {
  for (const DamagedCase& c : kDamagedCases) {
    for (const char* preset : {"0", "10", "16", "17"}) {
      SCOPED_TRACE(std::string(c.file) + ", preset " + preset);
      const fs::path folder = sandbox.Root() / (std::string("out-") + c.file + "-" + preset);
      fs::create_directories(folder);
      const ProcessOutput run = sandbox.Run({"--json", "--preset", preset, "--output-folder",
                                             folder.string(), (kDamagedFolder / c.file).string()});
      EXPECT_EQ(run.endSignal, 0) << run.errors;
      const ConversionResult result = ResultOf(run);
      EXPECT_EQ(result.result, c.result) << result.message;
      EXPECT_TRUE(result.message.ends_with(c.message)) << result.message;
      if (result.result == "failed") {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(CliSandbox::FilesIn(folder).empty());
        continue;
      }
      EXPECT_EQ(run.exitCode, 0);
      const DecodedStreams output = DecodeEveryStream(result.output);
      const DecodedStreamFacts* video = output.FirstOfType(AVMEDIA_TYPE_VIDEO);
      ASSERT_NE(video, nullptr);
      EXPECT_NEAR(video->SpanSeconds(), 6.4, 0.5);
    }
  }
}

// SVT-AV1 waited for good for a picture that never came: through the AV1
// preset each file ends as through the others, converted or failed (also
// where the encoder refuses the file's frame rate), leaving no output when
// it fails.
TEST_F(DamagedFilesTest, EachEndsThroughTheAv1PresetToo) {
  for (const DamagedCase& c : kDamagedCases) {
    SCOPED_TRACE(c.file);
    const fs::path folder = sandbox.Root() / (std::string("av1-") + c.file);
    fs::create_directories(folder);
    const ProcessOutput run = sandbox.Run({"--json", "--preset", "21", "--output-folder",
                                           folder.string(), (kDamagedFolder / c.file).string()});
    EXPECT_EQ(run.endSignal, 0) << run.errors;
    const ConversionResult result = ResultOf(run);
    EXPECT_EQ(result.result, c.result) << result.message;
    if (result.result != "failed") continue;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(result.message.empty());
    EXPECT_TRUE(CliSandbox::FilesIn(folder).empty());
  }
}

// The file that aborted the program in a batch: the others are converted
// and the run ends with its summary.
TEST_F(DamagedFilesTest, ABatchGoesOnPastADamagedFile) {
  const fs::path good = sandbox.AddSource("h264_aac.mp4");
  const fs::path folder = sandbox.Root() / "out";
  fs::create_directories(folder);
  const ProcessOutput run =
      sandbox.Run({"--json", "--jobs", "2", "--preset", "16", "--output-folder", folder.string(),
                   (kDamagedFolder / "swscale_abort_min.mpg").string(), good.string(),
                   (kDamagedFolder / "false_success_nostream.avi").string()});
  EXPECT_EQ(run.endSignal, 0);
  EXPECT_EQ(run.exitCode, 1);
  int converted = 0;
  bool summary = false;
  for (const std::string& line : run.OutLines()) {
    if (line.find("\"result\":\"converted\"") != std::string::npos) ++converted;
    if (line.find("\"event\":\"summary\"") != std::string::npos) summary = true;
  }
  EXPECT_EQ(converted, 1);
  EXPECT_TRUE(summary);
  const std::vector<fs::path> outputs = CliSandbox::FilesIn(folder);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_NE(DecodeEveryStream(outputs.front()).FirstOfType(AVMEDIA_TYPE_VIDEO), nullptr);
}

}  // namespace
}  // namespace ombrel::testing
