// A conversion keeps to the processors the program was given (taskset, a
// container's set): x265, which binds its thread pool to a whole NUMA node
// and sizes it by the machine, too.
#include <gtest/gtest.h>
#include <sched.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "cli_sandbox.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/processor_sets.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

class CliWorkerThreadsTest : public BoundLibrariesTest {
 protected:
  CliSandbox sandbox;
};

TEST_F(CliWorkerThreadsTest, X265StaysOnTheProcessorsGiven) {
  const fs::path clip = sandbox.AddLongClip("long.avi");
  const cpu_set_t all = UsableProcessors();
  const cpu_set_t one = FirstUsableProcessor();
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const auto process = sandbox.Start({"--json", "--preset", "19", "--frame-size", "720x576",
                                      "--log-level", "debug", clip.string()});
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
  const pid_t worker = WorkerPid(*process, clip);
  ASSERT_GT(worker, 0) << "no line told the worker's process";
  ASSERT_TRUE(WaitForEvent(*process, WrittenProgressOf(clip)).has_value());

  int threads = 0;
  for (const fs::directory_entry& task :
       fs::directory_iterator(fs::path("/proc") / std::to_string(worker) / "task")) {
    const pid_t thread = std::stoi(task.path().filename().string());
    cpu_set_t allowed;
    if (sched_getaffinity(thread, sizeof(allowed), &allowed) != 0) continue;  // ended meanwhile
    ++threads;
    EXPECT_TRUE(CPU_EQUAL(&allowed, &one))
        << "thread " << thread << " runs on " << CPU_COUNT(&allowed) << " processors";
  }
  // One pool thread for one processor; on the whole machine x265 alone
  // started one per processor and a few of its own.
  EXPECT_LT(threads, 12);
  process->Signal(SIGINT);
  EXPECT_TRUE(process->FinishWithin(std::chrono::seconds(120)).has_value());
}

}  // namespace
}  // namespace ombrel::testing
