// ombrel-convert stopped by SIGINT or SIGTERM in the middle of a run: the
// running output is finished and stays playable, the waiting file never
// starts and leaves nothing, and the program exits with 130. On a terminal
// the live progress lines give way to a table that says what was stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <string>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/media_summary.h"
#include "support/video_analysis.h"
#include "test_clips.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

class CliStopTest : public BoundLibrariesTest {
 protected:
  void SetUp() override {
    WriteLongClip(longClip);
    waiting = sandbox.AddSource(fixtures::kH264Aac, "waiting.mp4");
  }

  // The long clip first, then a short one that waits for it. Upscaling to a
  // large picture at a high rate keeps the H.264 encoder busy.
  std::unique_ptr<ConvertProcess> StartRun(const std::vector<std::string>& options,
                                           OutputKind outputKind) const {
    std::vector<std::string> arguments = {"--preset",        "10",   "--frame-size", "720x576",
                                          "--video-bitrate", "8000", "--jobs",       "1"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(longClip.string());
    arguments.push_back(waiting.string());
    return sandbox.Start(arguments, outputKind);
  }

  // Reads lines until one shows the long clip's progress.
  static void WaitForProgress(ConvertProcess& process,
                              const std::function<bool(const std::string&)>& isProgress) {
    for (;;) {
      const std::optional<std::string> line = process.ReadLine();
      ASSERT_TRUE(line.has_value()) << "the run ended before any progress";
      if (isProgress(*line)) return;
    }
  }

  void ExpectPlayablePartialOutput() const {
    const fs::path partial = sandbox.SourceFolder() / "long_(new).mp4";
    const MediaSummary made = SummariseMedia(partial);
    ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(made.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0].width, 720);
    ASSERT_TRUE(made.durationSeconds.has_value());
    EXPECT_GT(*made.durationSeconds, 0.0);
    EXPECT_LT(*made.durationSeconds, kLongClipSeconds - 1);
    const DecodedVideo pictures = DecodeVideo(partial);
    EXPECT_GT(pictures.FrameCount(), 0);
    EXPECT_NEAR(pictures.FrameCount(), *made.durationSeconds * kClipFrameRate, 2.0);
    EXPECT_FALSE(fs::exists(sandbox.SourceFolder() / "waiting_(new).mp4"));
  }

  CliSandbox sandbox;
  fs::path longClip = sandbox.SourceFolder() / "long.avi";
  fs::path waiting;
};

TEST_F(CliStopTest, ASignalStopsTheRunAndKeepsAPlayablePartialOutput) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    std::error_code ignored;
    fs::remove(sandbox.SourceFolder() / "long_(new).mp4", ignored);
    const auto process = StartRun({"--json"}, OutputKind::kPipe);
    WaitForProgress(*process, [this](const std::string& line) {
      const std::optional<JsonObject> event = ParseJsonObject(line);
      return event && WrittenProgressOf(longClip)(*event);
    });
    process->Signal(signal);
    const ProcessOutput result = process->Finish();
    EXPECT_EQ(result.exitCode, kStoppedExit) << result.errors;

    std::map<std::string, JsonObject> results;
    JsonObject summary;
    for (const std::string& line : result.OutLines()) {
      const std::optional<JsonObject> event = ParseJsonObject(line);
      ASSERT_TRUE(event.has_value()) << line;
      if (TextOf(*event, "event") == "result") results[TextOf(*event, "file")] = *event;
      if (TextOf(*event, "event") == "summary") summary = *event;
    }
    ASSERT_EQ(results.size(), 2u) << result.out;
    EXPECT_EQ(TextOf(results[longClip.string()], "result"), "stopped");
    EXPECT_EQ(TextOf(results[waiting.string()], "result"), "stopped");
    ASSERT_EQ(summary.count("interrupted"), 1u) << result.out;
    EXPECT_TRUE(summary["interrupted"].boolean);
    EXPECT_EQ(summary["stopped"].number, 2);
    ExpectPlayablePartialOutput();
  }
}

TEST_F(CliStopTest, OnATerminalLiveLinesGiveWayToATableOfWhatWasStopped) {
  const auto process = StartRun({}, OutputKind::kTerminal);
  // A live line: the name, the percent, the time converted of the whole;
  // some time converted already (the line is drawn from the start).
  WaitForProgress(*process, [](const std::string& line) {
    return line.find("long.avi") != std::string::npos && Contains(line, "%") &&
           Contains(line, " / 2:00") && !Contains(line, " 0:00 / 2:00");
  });
  process->Signal(SIGINT);
  const ProcessOutput result = process->Finish();
  EXPECT_EQ(result.exitCode, kStoppedExit) << result.errors;

  // Live lines are redrawn in place: the cursor goes up over them.
  EXPECT_TRUE(Contains(result.out, "\x1b[1A")) << result.out;
  const std::vector<std::string> lines = result.OutLines();
  const auto header = std::ranges::find_if(lines, [](const std::string& line) {
    return line.starts_with("Input ") && Contains(line, " Output ") && Contains(line, " Result ") &&
           Contains(line, " Size ") && line.ends_with(" Time");
  });
  ASSERT_NE(header, lines.end()) << result.out;
  ASSERT_GE(lines.end() - header, 3);
  const fs::path rows[] = {longClip, waiting};
  for (std::size_t n = 0; n < std::size(rows); ++n) {
    const std::string& row = *(header + 1 + static_cast<std::ptrdiff_t>(n));
    EXPECT_TRUE(row.starts_with(rows[n].string() + " ")) << row;
    EXPECT_TRUE(Contains(row, " stopped ")) << row;
  }
  EXPECT_TRUE(Contains(result.out, "0 converted, 0 failed, 2 stopped; interrupted, stopped: " +
                                       longClip.string() + ", " + waiting.string()))
      << result.out;
  ExpectPlayablePartialOutput();
}

}  // namespace
}  // namespace ombrel::testing
