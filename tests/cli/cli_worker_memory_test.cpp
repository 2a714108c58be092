// A worker's memory limit counts what it keeps resident: ordinary
// conversions never meet it, with as many files at once as a batch takes,
// and a worker that does keep more is ended, its file failing with a
// message that says so.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/media_summary.h"
#include "support/video_analysis.h"
#include "test_clips.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kDeadline{300};
constexpr int kClipSeconds = 2;
constexpr int kClipWidth = 1920;
constexpr int kClipHeight = 1080;
constexpr char kMemoryVariable[] = "OMBREL_WORKER_MEMORY_MB";

class CliWorkerMemoryTest : public BoundLibrariesTest {
 protected:
  void SetUp() override {
    WriteClip(clip, kClipSeconds, kClipWidth, kClipHeight, ClipPicture::kGrain);
  }

  CliSandbox sandbox;
  fs::path clip = sandbox.SourceFolder() / "full_hd.avi";
};

// The address-space limit of old failed H.264 ("malloc failed") and hung
// H.265 at eight files at once on a 23 GB machine: encoders reserve far
// more than they use.
TEST_F(CliWorkerMemoryTest, FullHdThroughH264AndH265ConvertsWithEightFilesAtOnce) {
  const fs::path manifest = sandbox.Root() / "list.jsonl";
  const struct {
    const char* preset;
    const char* folder;
  } outputs[] = {{"MP4 H.264", "h264"}, {"MP4 H.265", "h265"}};
  {
    std::ofstream lines(manifest);
    for (const auto& output : outputs) {
      fs::create_directories(sandbox.Root() / output.folder);
      lines << R"({"input": ")" << clip.string() << R"(", "preset": ")" << output.preset
            << R"(", "output-folder": ")" << (sandbox.Root() / output.folder).string() << "\"}\n";
    }
  }
  const std::optional<ProcessOutput> run =
      sandbox.Start({"--json", "--jobs", "8", "--manifest", manifest.string()})
          ->FinishWithin(kDeadline);
  ASSERT_TRUE(run.has_value()) << "ombrel-convert did not end";
  EXPECT_EQ(run->exitCode, 0) << run->out << run->errors;
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.preset);
    const fs::path made = sandbox.Root() / output.folder / "full_hd_(new).mp4";
    const MediaSummary summary = SummariseMedia(made);
    ASSERT_EQ(summary.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(summary.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0].width, kClipWidth);
    EXPECT_EQ(summary.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0].height, kClipHeight);
    EXPECT_EQ(DecodeVideo(made).FrameCount(), kClipSeconds * kClipFrameRate);
  }
}

// 200 MB is far below what the full HD H.264 encoder keeps; the worker
// starts well below it.
TEST_F(CliWorkerMemoryTest, AWorkerThatKeepsMoreThanItsLimitFailsItsFileSayingSo) {
  sandbox.AddEnvironment(std::string(kMemoryVariable) + "=200");
  const ProcessOutput run = sandbox.Run({"--json", "--preset", "MP4 H.264", clip.string()});
  EXPECT_EQ(run.exitCode, kFailedExit) << run.errors;
  JsonRun report = ReadJsonRun(run);
  const JsonObject& result = report.results[clip.string()];
  EXPECT_EQ(TextOf(result, "result"), "failed") << run.out;
  EXPECT_EQ(TextOf(result, "message"),
            "the conversion process used more than 200 MB of memory and was ended");
  EXPECT_TRUE(IsNull(result, "output"));
  EXPECT_FALSE(fs::exists(sandbox.SourceFolder() / "full_hd_(new).mp4"));
}

}  // namespace
}  // namespace ombrel::testing
