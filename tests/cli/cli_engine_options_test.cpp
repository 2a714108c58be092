// The engine options a user gives (--check, --option): each is used by the
// engine, an encoder or the muxer, or refused naming it; none is lost in
// silence, and none is overridden by the preset's own values.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "support/bound_libraries.h"
#include "support/media_input.h"
#include "support/media_summary.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kUsageExit = 2;
constexpr int kFailedExit = 1;

class CliEngineOptionsTest : public BoundLibrariesTest {
 protected:
  CliSandbox sandbox;
};

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

TEST_F(CliEngineOptionsTest, CheckAcceptsWhatSomethingUsesAndNamesWhatNothingDoes) {
  const struct {
    const char* option;
    int exitCode;
    const char* message;  // on standard error; "" when accepted
  } cases[] = {
      {"threads=2", 0, ""},              // the engine's own
      {"g=25", 0, ""},                   // the codecs' general
      {"x264-params=keyint=30", 0, ""},  // an encoder's own
      {"movflags=+faststart", 0, ""},    // a muxer's own
      {"nosuchoption=1", kUsageExit, "Unknown option nosuchoption"},
      {"x264param=keyint=30", kUsageExit, "Unknown option x264param"},
      {"movflag=+faststart", kUsageExit, "Unknown option movflag"},
      {"threads=0", kUsageExit, "Option threads takes 1 to 256, not 0"},
      {"ar=0", kUsageExit, "Option ar takes a number above 0, not 0"},
      {"threads=two", kUsageExit, "'two' is not a valid integer value for option threads"},
      {"crf=high", kUsageExit, "Invalid value 'high' for option crf"},
      {"movflags=+nosuchflag", kUsageExit, "Invalid value '+nosuchflag' for option movflags"},
      {"y", kUsageExit, "Option y does nothing here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const ProcessOutput result = sandbox.Run({"--check", c.option});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
    if (c.exitCode == 0) {
      EXPECT_TRUE(Contains(result.out, "Options accepted.")) << result.out;
    } else {
      EXPECT_TRUE(Contains(result.errors, c.message)) << result.errors;
    }
  }
}

// What no conversion could use ends the run before any file is read
// (status 2); what the file's conversion does not use, or cannot open,
// fails the file before its output is made (status 1).
TEST_F(CliEngineOptionsTest, AnOptionNothingUsesFailsBeforeAnythingIsWritten) {
  const fs::path clip = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  const struct {
    const char* preset;
    const char* option;
    int exitCode;
    const char* message;
  } cases[] = {
      {"10", "nosuchoption=1", kUsageExit, "--option nosuchoption=1: Unknown option nosuchoption"},
      {"10", "af=loudnorm", kUsageExit, "Unknown option af"},
      {"10", "threads=0", kUsageExit, "Option threads takes 1 to 256, not 0"},
      {"WebM VP9", "x264-params=keyint=30", kFailedExit,
       "Option x264-params was not used by any encoder or the muxer"},
      {"Copy streams into MKV", "movflags=+faststart", kFailedExit,
       "Option movflags was not used by any encoder or the muxer"},
      {"10", "lowres=1", kFailedExit, "Option lowres is one for reading an input"},
      {"10", "vcodec=h264_vaapi", kFailedExit, "Encoder h264_vaapi cannot be opened"},
      // The encoder's own reason, which it gives only in its log.
      {"10", "preset=nosuch", kFailedExit,
       "Error while opening codec libx264 for output stream #0.0: Error setting preset/tune "
       "nosuch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " --option " + c.option);
    const ProcessOutput result =
        sandbox.Run({"--preset", c.preset, "--option", c.option, clip.string()});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.errors;
    EXPECT_TRUE(Contains(result.out + result.errors, c.message)) << result.out << result.errors;
    EXPECT_EQ(CliSandbox::FilesIn(sandbox.SourceFolder()), std::vector<fs::path>{clip});
  }
}

int KeyPictures(const fs::path& file) {
  StreamDecoder video(file, AVMEDIA_TYPE_VIDEO, -1);
  int keys = 0;
  video.ForEachPacket([&keys](AVPacket& packet) { keys += (packet.flags & AV_PKT_FLAG_KEY); });
  return keys;
}

std::string FileBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// An option something uses changes the output as it says, over the
// preset's own value for it.
TEST_F(CliEngineOptionsTest, AnOptionSomethingUsesChangesTheOutput) {
  const fs::path clip = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  const struct {
    const char* preset;
    const char* option;
    bool (*holds)(const fs::path& output);
  } cases[] = {
      {"10", "x264-params=keyint=5:min-keyint=5:scenecut=0",
       [](const fs::path& output) { return KeyPictures(output) >= 10; }},
      {"18", "movflags=+faststart",
       [](const fs::path& output) {
         const std::string bytes = FileBytes(output);
         return bytes.find("moov") < bytes.find("mdat");
       }},
      {"10", "threads=2", [](const fs::path& output) { return KeyPictures(output) > 0; }},
      // The preset's H.264 and its frame size give way to the user's.
      {"10", "vcodec=mpeg4",
       [](const fs::path& output) {
         return SummariseMedia(output).StreamsOfType(AVMEDIA_TYPE_VIDEO).at(0).codecName == "mpeg4";
       }},
      {"3", "s=160x120",
       [](const fs::path& output) {
         return SummariseMedia(output).StreamsOfType(AVMEDIA_TYPE_VIDEO).at(0).width == 160;
       }},
      // The DivX preset's tag belongs to its codec, not to the user's.
      {"DivX", "vcodec=libx264",
       [](const fs::path& output) {
         return SummariseMedia(output).StreamsOfType(AVMEDIA_TYPE_VIDEO).at(0).codecName == "h264";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " --option " + c.option);
    const ProcessOutput run =
        sandbox.Run({"--json", "--preset", c.preset, "--option", c.option, clip.string()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.errors;
    const ConversionResult result = ResultOf(run);
    ASSERT_EQ(result.result, "converted") << result.message;
    EXPECT_TRUE(c.holds(result.output)) << result.output;
    fs::remove(result.output);
  }
}

int Pictures(const fs::path& file) {
  StreamDecoder video(file, AVMEDIA_TYPE_VIDEO, -1);
  int pictures = 0;
  video.ForEachFrame([&pictures](const AVFrame&) { ++pictures; });
  return pictures;
}

// MP4's faststart reads the file it wrote back to move its index to the
// front: that is the partial file, never the file the output replaces.
TEST_F(CliEngineOptionsTest, FaststartReadsBackWhatItWroteWhenItReplacesAFile) {
  const fs::path clip = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  const fs::path replaced = sandbox.AddSource(fixtures::kMpeg4Mp3, "clip_(new).mp4");
  const ProcessOutput run = sandbox.Run({"--json", "--overwrite", "--preset", "18", "--option",
                                         "movflags=+faststart", clip.string()});
  const ConversionResult result = ResultOf(run);
  ASSERT_EQ(result.result, "converted") << result.message << run.errors;
  EXPECT_EQ(result.output, replaced);
  const std::string bytes = FileBytes(result.output);
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
  EXPECT_EQ(SummariseMedia(result.output).StreamsOfType(AVMEDIA_TYPE_VIDEO).at(0).codecName,
            "h264");
  EXPECT_EQ(Pictures(result.output), Pictures(clip));
}

}  // namespace
}  // namespace ombrel::testing
