// A size to stay under: the output lands within 3 % under it after two
// passes that leave nothing behind, with every preset that encodes pictures
// it lands under it; a size too small for the file or its encoder is
// refused with the reason, and an output that comes out above it fails and
// is not kept; the presets' largest frames make larger sources smaller,
// either way round.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/decoded_streams.h"
#include "support/media_input.h"
#include "test_clips.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

constexpr int kSixtySeconds = 60;
constexpr int kTwoSeconds = 2;
constexpr std::chrono::seconds kDeadline{120};
constexpr double kBytesPerMegabyte = 1e6;

class SizeTargetTest : public BoundLibrariesTest {
 protected:
  fs::path OutputFolder() const { return sandbox.Root() / "out"; }

  ConversionResult Convert(const fs::path& source, const std::vector<std::string>& options) const {
    fs::create_directories(OutputFolder());
    std::vector<std::string> arguments = {"--json", "--output-folder", OutputFolder().string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(source.string());
    return ResultOf(sandbox.Run(arguments));
  }

  fs::path PassesFolder() const { return sandbox.HomeFolder() / ".cache" / "Ombrel" / "passes"; }

  // Two seconds of the picture, 320x240 unless small (160x120), written
  // once.
  fs::path ShortClip(ClipPicture picture, bool small = false) const {
    const std::string name = std::string(picture == ClipPicture::kNoise ? "noise" : "grain") +
                             (small ? "_small.avi" : ".avi");
    const fs::path clip = sandbox.SourceFolder() / name;
    if (!fs::exists(clip)) {
      WriteClip(clip, kTwoSeconds, small ? 160 : 320, small ? 120 : 240, picture);
    }
    return clip;
  }

  // Nothing of a conversion that failed is left: no output, no partial
  // file, no statistics.
  void ExpectNothingLeft() const {
    EXPECT_EQ(CliSandbox::FilesIn(OutputFolder()), std::vector<fs::path>{});
    if (fs::exists(PassesFolder())) {
      EXPECT_EQ(CliSandbox::FilesIn(PassesFolder()), std::vector<fs::path>{});
    }
  }

  // Two passes of the long clip made large: the first still runs when a
  // test acts on it.
  // Its worker tells its process id.
  std::unique_ptr<ConvertProcess> StartTwoPasses(const fs::path& source) const {
    fs::create_directories(OutputFolder());
    return sandbox.Start({"--json", "--log-level", "debug", "--preset", "Android phone",
                          "--frame-size", "1920x1080", "--target-size", "50", "--output-folder",
                          OutputFolder().string(), source.string()});
  }

  // Waits for progress in the first pass: half of the whole not reached.
  static bool WaitForTheFirstPass(ConvertProcess& process, const fs::path& source) {
    const EventMatch progress = EventOf("progress", source);
    return WaitForEvent(process,
                        [&](const JsonObject& event) {
                          return progress(event) && event.at("percent").number < 40;
                        })
        .has_value();
  }

  CliSandbox sandbox;
};

// Noise: the encoder could spend any number of bits, so the size is the
// rate control's alone.
TEST_F(SizeTargetTest, ASixtySecondClipLandsWithinThreePercentUnder) {
  const fs::path source = sandbox.SourceFolder() / "noise.avi";
  WriteClip(source, kSixtySeconds, 320, 240, ClipPicture::kNoise);
  const std::pair<std::vector<std::string>, int64_t> cases[] = {
      {{"--preset", "Discord"}, 10'000'000},
      {{"--preset", "MP4 H.264 (constant", "--target-size", "3"}, 3'000'000},
  };
  for (const auto& [options, target] : cases) {
    SCOPED_TRACE(options[1]);
    const ConversionResult result = Convert(source, options);
    ASSERT_EQ(result.result, "converted") << result.message;
    const auto size = static_cast<int64_t>(fs::file_size(result.output));
    EXPECT_LE(size, target);
    EXPECT_GE(size, target * 97 / 100);
    const InputContextPtr output = OpenMedia(result.output);
    EXPECT_NEAR(static_cast<double>(output->duration) / AV_TIME_BASE, kSixtySeconds, 0.2);
    // The passes' statistics are gone; the output is all that was made.
    EXPECT_EQ(CliSandbox::FilesIn(OutputFolder()), std::vector<fs::path>{result.output});
    EXPECT_EQ(CliSandbox::FilesIn(sandbox.HomeFolder() / ".cache" / "Ombrel" / "passes"),
              std::vector<fs::path>{});
    fs::remove(result.output);
  }
  const ConversionResult tooSmall =
      Convert(source, {"--preset", "Discord", "--target-size", "0.1"});
  EXPECT_EQ(tooSmall.result, "failed");
  EXPECT_NE(tooSmall.message.find("A size target of 0.1 MB is too small for 0:01:00"),
            std::string::npos)
      << tooSmall.message;
}

// Every preset that encodes pictures lands under a size of its own on a clip
// whose pictures can use the bits, and not far under: the container's
// bytes and each encoder's misses are in the plan (x264, H.265 and AV1 of
// a few seconds landed 5 % over, VP9 failed in its first pass, the MPEG-4
// presets aborted, XviD and the DVD's program stream landed over). Noise
// for most, small for the slow encoders (H.265, VP9); grain where pictures
// that follow each other matter (XviD's two passes are made for them) or
// where noise at the disc's size needs more than its players read. Presets
// that encode as one of these do with a target are left out: 3 and 5 as 1,
// 4 and 6 as 2, 8 as 7, 14 as 13, 15 as 11, 18 as 10, 24 as 19, 26 as 25.
TEST_F(SizeTargetTest, EveryPresetThatEncodesPicturesLandsJustUnderItsTarget) {
  struct Case {
    int preset;
    ClipPicture picture;
    bool small;
    const char* megabytes;
  };
  constexpr ClipPicture kNoise = ClipPicture::kNoise;
  constexpr ClipPicture kGrain = ClipPicture::kGrain;
  const Case cases[] = {
      {0, kNoise, false, "1.5"},  {1, kNoise, false, "1.5"},  {2, kNoise, false, "1.5"},
      {7, kNoise, false, "1.5"},  {9, kNoise, false, "1.5"},  {10, kNoise, false, "1.5"},
      {11, kNoise, false, "1.5"}, {12, kGrain, false, "1"},   {13, kNoise, false, "3"},
      {17, kGrain, false, "1"},   {19, kNoise, true, "0.4"},  {20, kNoise, true, "0.4"},
      {21, kNoise, false, "1.5"}, {22, kNoise, true, "0.4"},  {23, kNoise, false, "1.5"},
      {25, kNoise, false, "1.5"}, {34, kNoise, false, "1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("preset " + std::to_string(c.preset) + " under " + c.megabytes + " MB");
    const ConversionResult result =
        Convert(ShortClip(c.picture, c.small),
                {"--preset", std::to_string(c.preset), "--target-size", c.megabytes});
    ASSERT_EQ(result.result, "converted") << result.message;
    const auto size = static_cast<double>(fs::file_size(result.output));
    const double target = std::stod(c.megabytes) * kBytesPerMegabyte;
    EXPECT_LE(size, target);
    EXPECT_GE(size, 0.85 * target);
    // Every picture is there and decodes.
    const DecodedStreams decoded = DecodeEveryStream(result.output);
    const DecodedStreamFacts* video = decoded.FirstOfType(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->decodedSeconds, kTwoSeconds, 0.1);
    EXPECT_EQ(video->decodingErrors, 0);
    fs::remove(result.output);
  }
  ExpectNothingLeft();
}

// Below what the libraries' own encoders can get the pictures down to, the
// second pass could not be opened (the library freed its rate equation twice
// then, and the process aborted): the first pass's statistics show it, and
// the task fails with what the pictures need before anything is written.
TEST_F(SizeTargetTest, ATargetTheEncoderCannotReachIsRefusedAfterItsFirstPass) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "the mpeg4 encoder makes its pictures at"},
      {"11", "the mpeg4 encoder makes its pictures at"},
      {"17", "the mpeg2video encoder makes its pictures at"},
  };
  for (const auto& [preset, reason] : cases) {
    SCOPED_TRACE(std::string("preset ") + preset);
    const ConversionResult result =
        Convert(ShortClip(ClipPicture::kNoise), {"--preset", preset, "--target-size", "0.4"});
    EXPECT_EQ(result.result, "failed");
    EXPECT_NE(result.message.find("A size target of 0.4 MB is too small for 0:00:02 of this file"),
              std::string::npos)
        << result.message;
    EXPECT_NE(result.message.find(reason), std::string::npos) << result.message;
    ExpectNothingLeft();
  }
}

// XviD's two passes overshoot on pictures that share nothing (each one is
// coded alone): the output comes out above the target, and it is a failure
// that says so, with nothing kept under the output's name.
TEST_F(SizeTargetTest, AnOutputAboveItsTargetFailsAndIsNotKept) {
  const ConversionResult result =
      Convert(ShortClip(ClipPicture::kNoise), {"--preset", "12", "--target-size", "1.5"});
  EXPECT_EQ(result.result, "failed");
  EXPECT_NE(result.message.find("above its size target of 1.5 MB (libxvid made its pictures at"),
            std::string::npos)
      << result.message;
  ExpectNothingLeft();
}

// An option the passes set, given as well, would be lost: the task is
// refused before it converts.
TEST_F(SizeTargetTest, AnOptionThePassesSetIsRefused) {
  const ConversionResult result =
      Convert(ShortClip(ClipPicture::kGrain),
              {"--preset", "0", "--target-size", "1", "--option", "bt=100000"});
  EXPECT_EQ(result.result, "failed");
  EXPECT_NE(
      result.message.find("A size target cannot be kept here: option bt is one the passes set"),
      std::string::npos)
      << result.message;
  ExpectNothingLeft();
}

// Stopped in its first pass, a task ends stopped without an output and
// without the passes' statistics; those of a run that was killed are removed
// by the next run that makes two passes.
TEST_F(SizeTargetTest, AStopInTheFirstPassLeavesNothingAndAKilledRunsStatisticsGoLater) {
  const fs::path longClip = sandbox.AddLongClip("long.avi");
  const auto stopped = StartTwoPasses(longClip);
  ASSERT_TRUE(WaitForTheFirstPass(*stopped, longClip));
  stopped->Signal(SIGTERM);
  const std::optional<ProcessOutput> stoppedRun = stopped->FinishWithin(kDeadline);
  ASSERT_TRUE(stoppedRun.has_value()) << "ombrel-convert did not end";
  EXPECT_EQ(ResultOf(*stoppedRun).result, "stopped") << stoppedRun->out;
  EXPECT_EQ(CliSandbox::FilesIn(OutputFolder()), std::vector<fs::path>{});
  EXPECT_EQ(CliSandbox::FilesIn(PassesFolder()), std::vector<fs::path>{});

  const auto killed = StartTwoPasses(longClip);
  const pid_t worker = WorkerPid(*killed, longClip);
  ASSERT_GT(worker, 0) << "no line told the worker's process";
  ASSERT_TRUE(WaitForTheFirstPass(*killed, longClip));
  ::kill(worker, SIGKILL);
  killed->Signal(SIGKILL);
  ASSERT_TRUE(killed->FinishWithin(kDeadline).has_value());
  std::vector<fs::path> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(PassesFolder())) {
    left.push_back(entry.path());
    fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - 10min);
  }
  ASSERT_FALSE(left.empty()) << "the killed run left no statistics";
  const fs::path clip = sandbox.SourceFolder() / "short.avi";
  WriteClip(clip, 1, 320, 240, ClipPicture::kMovingBar);
  ASSERT_EQ(Convert(clip, {"--preset", "Discord"}).result, "converted");
  for (const fs::path& folder : left) EXPECT_FALSE(fs::exists(folder)) << folder;
}

// A source larger than the preset's largest frame fits it either way round,
// keeping its shape; a smaller one keeps its size.
TEST_F(SizeTargetTest, LargerSourcesAreMadeSmallerToFitThePresetsLargestFrame) {
  struct Case {
    int width, height;
    const char* preset;
    int expectedWidth, expectedHeight;
  };
  const Case cases[] = {
      {2560, 1440, "TV and Chromecast", 1920, 1080},
      {1440, 2560, "TV and Chromecast", 1080, 1920},
      {640, 360, "TV and Chromecast", 640, 360},
      {2560, 1440, "Discord", 1280, 720},
      {1440, 1080, "Discord", 960, 720},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(name + " with " + c.preset);
    const fs::path source = sandbox.SourceFolder() / (name + ".avi");
    if (!fs::exists(source)) WriteClip(source, 1, c.width, c.height, ClipPicture::kMovingBar);
    const ConversionResult result = Convert(source, {"--preset", c.preset});
    ASSERT_EQ(result.result, "converted") << result.message;
    const InputContextPtr output = OpenMedia(result.output);
    const AVCodecParameters* video = output->streams[0]->codecpar;
    EXPECT_EQ(video->width, c.expectedWidth);
    EXPECT_EQ(video->height, c.expectedHeight);
  }
}

}  // namespace
}  // namespace ombrel::testing
