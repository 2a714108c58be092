// A size to stay under: the output lands within 3 % under it after two
// passes that leave nothing behind, a size too small for the file is
// refused with the reason, and the presets' largest frames make larger
// sources smaller, either way round.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/media_input.h"
#include "test_clips.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

constexpr int kSixtySeconds = 60;
constexpr std::chrono::seconds kDeadline{120};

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
