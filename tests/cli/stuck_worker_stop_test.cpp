// A stop reaches a conversion stuck inside a library (here a frame-hook
// module that never returns): the worker does not wait for it beyond the
// stop's grace, and the run ends as a stopped one, with the stop's status
// and no output put in place.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(StuckWorkerStopTest, AStopEndsAConversionStuckInALibrary) {
  CliSandbox sandbox;
  const fs::path source = sandbox.AddSource(fixtures::kH264Aac);
  const fs::path trace = sandbox.Root() / "stuck.txt";
  sandbox.AddEnvironment("OMBREL_STUCK_TRACE=" + trace.string());
  sandbox.AddEnvironment("OMBREL_WORKER_STOP_GRACE_SECONDS=1");
  const auto process = sandbox.Start({"--json", "--preset", "0", "--option",
                                      std::string("vhook=") + OMBREL_STUCK_MODULE, source.string()},
                                     OutputKind::kPipe);
  // The module says when the conversion is inside it.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  while (!fs::exists(trace)) {
    ASSERT_LT(Clock::now(), deadline) << "the conversion never reached the module";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  process->Signal(SIGTERM);
  const std::optional<ProcessOutput> run = process->FinishWithin(std::chrono::seconds(60));
  ASSERT_TRUE(run.has_value()) << "the stop did not end the run";
  EXPECT_EQ(run->exitCode, kStoppedExit) << run->errors;
  const ConversionResult result = ResultOf(*run);
  EXPECT_EQ(result.result, "stopped");
  EXPECT_EQ(result.message,
            "the conversion did not end within 1 s of the stop; its output was left unfinished");
  EXPECT_TRUE(result.output.empty());
  EXPECT_FALSE(fs::exists(sandbox.SourceFolder() / "h264_aac_(new).mp4"));
}

}  // namespace
}  // namespace ombrel::testing
