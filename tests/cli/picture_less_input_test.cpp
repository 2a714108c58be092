// A conversion whose encoder never gets a picture: none of the source's
// pictures decode, or the start time lies past its end. Every video encoder
// of the presets ends at once (SVT-AV1 used to wait for good for its first
// picture, in its drain and in its close), and the file fails saying why,
// leaving no output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "support/bound_libraries.h"
#include "support/remuxed_file.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// One preset for each video encoder of the presets: MPEG-4 (MP4 and AVI),
// H.264, MPEG-1, MPEG-2, H.265, AV1, VP9.
constexpr const char* kPresets[] = {"0", "10", "11", "16", "17", "19", "21", "22"};

class PictureLessInputTest : public BoundLibrariesTest {
 protected:
  CliSandbox sandbox;
};

TEST_F(PictureLessInputTest, EveryVideoEncoderEndsAtOnceAndTheFileFails) {
  const fs::path good = sandbox.AddSource(fixtures::kH264Aac);
  RemuxChanges spoilt;
  spoilt.spoiled = RemuxChanges::Spoiled::kPictures;
  const fs::path undecodable = sandbox.SourceFolder() / "undecodable.mkv";
  WriteRemuxed(good, undecodable, spoilt);
  const struct {
    const char* what;
    fs::path source;
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {"no picture decodes",
       undecodable,
       {},
       undecodable.string() +
           ": none of the pictures of stream #0.0 (50 packets) could be decoded, so the output "
           "would have no pictures"},
      {"the start time past the end",
       good,
       {"--option", "ss=100"},
       good.string() + ": the start time 1:40.0 lies past its end (0:02.0)"},
  };
  for (const auto& c : cases) {
    for (const char* preset : kPresets) {
      SCOPED_TRACE(std::string(c.what) + ", preset " + preset);
      const fs::path folder = sandbox.Root() / (std::string("out-") + preset);
      fs::create_directories(folder);
      std::vector<std::string> arguments = {"--json", "--preset", preset, "--output-folder",
                                            folder.string()};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      arguments.push_back(c.source.string());
      const ProcessOutput run = sandbox.Run(arguments);
      EXPECT_EQ(run.endSignal, 0) << run.errors;
      EXPECT_EQ(run.exitCode, 1);
      const ConversionResult result = ResultOf(run);
      EXPECT_EQ(result.result, "failed");
      EXPECT_EQ(result.message, c.message);
      EXPECT_TRUE(CliSandbox::FilesIn(folder).empty());
    }
  }
}

}  // namespace
}  // namespace ombrel::testing
