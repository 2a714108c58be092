// How the parent judges a worker from what it writes and what /proc says of
// it: too much memory resident ends it at once; silence ends it only when
// no processor time went with it for the whole silence time, and never
// because the parent itself was not running to look.
#include "cli/worker_supervision.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "cli/machine_memory.h"
#include "cli/memory_limit.h"
#include "cli/oom_kills.h"
#include "cli/process_usage.h"

namespace ombrel::cli {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = WorkerSupervision::Clock;

constexpr uint64_t kGigabyte = 1'000'000'000;
constexpr milliseconds kSilence = seconds(60);

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// A worker looked at every kSupervisionInterval, as the parent does.
class WatchedWorker {
 public:
  explicit WatchedWorker(std::optional<WorkerMemoryLimit> memory = std::nullopt)
      : supervision_({memory, kSilence}, start_) {}

  // Looks until `span` has passed while the worker uses cpuShare of one
  // processor (writing every `writes`, when given); the first reason to
  // end it, if one comes.
  std::optional<std::string> Run(milliseconds span, double cpuShare,
                                 std::optional<milliseconds> writes = std::nullopt,
                                 milliseconds step = kSupervisionInterval) {
    for (const milliseconds end = now_ + span; now_ < end;) {
      now_ += step;
      cpuMs_ += static_cast<double>(step.count()) * cpuShare;
      if (writes && now_.count() % writes->count() == 0) supervision_.OutputCame(start_ + now_);
      ProcessUsage usage;
      usage.residentBytes = resident;
      usage.cpuTime = milliseconds(static_cast<int64_t>(cpuMs_));
      if (auto reason = supervision_.Look(start_ + now_, usage, [this] { return runnable; })) {
        return reason;
      }
    }
    return std::nullopt;
  }

  uint64_t resident = kGigabyte / 10;
  bool runnable = false;

 private:
  Clock::time_point start_ = Clock::now();
  milliseconds now_{0};
  double cpuMs_ = 0;
  WorkerSupervision supervision_;
};

TEST(WorkerSupervision, SilenceWithoutProcessorTimeEndsAWorkerAndNothingElseDoes) {
  {
    SCOPED_TRACE("stopped: no line, no processor time");
    WatchedWorker worker;
    EXPECT_EQ(worker.Run(kSilence - seconds(1), 0.0), std::nullopt);
    const std::optional<std::string> reason = worker.Run(seconds(2), 0.0);
    ASSERT_TRUE(reason.has_value());
    EXPECT_TRUE(Contains(*reason, "stopped responding")) << *reason;
  }
  {
    SCOPED_TRACE("waiting in a library, a clock tick now and then");
    WatchedWorker worker;
    EXPECT_TRUE(worker.Run(kSilence + seconds(1), 0.01).has_value());
  }
  {
    SCOPED_TRACE("working for minutes without a line");
    WatchedWorker worker;
    EXPECT_EQ(worker.Run(seconds(600), 1.0), std::nullopt);
  }
  {
    SCOPED_TRACE("idle but writing");
    WatchedWorker worker;
    EXPECT_EQ(worker.Run(seconds(300), 0.0, seconds(1)), std::nullopt);
  }
  {
    SCOPED_TRACE("waiting for a processor on a machine that is too busy");
    WatchedWorker worker;
    worker.runnable = true;
    EXPECT_EQ(worker.Run(seconds(300), 0.0), std::nullopt);
  }
}

// The silence counts from the last sign of life, not from the start.
TEST(WorkerSupervision, ASilenceCountsFromTheLastWorkOrLine) {
  WatchedWorker worker;
  ASSERT_EQ(worker.Run(seconds(300), 1.0), std::nullopt);
  EXPECT_EQ(worker.Run(kSilence - seconds(1), 0.0), std::nullopt);
  EXPECT_TRUE(worker.Run(seconds(2), 0.0).has_value());

  WatchedWorker writing;
  ASSERT_EQ(writing.Run(seconds(300), 0.0, seconds(10)), std::nullopt);
  EXPECT_EQ(writing.Run(kSilence - seconds(11), 0.0), std::nullopt);
  EXPECT_TRUE(writing.Run(seconds(12), 0.0).has_value());
}

// Ctrl-Z stops the parent with its workers; when both go on, the time the
// parent did not look at them is no silence of theirs.
TEST(WorkerSupervision, TimeThisProcessDidNotLookIsNoSilence) {
  WatchedWorker worker;
  ASSERT_EQ(worker.Run(seconds(1), 1.0), std::nullopt);
  EXPECT_EQ(worker.Run(seconds(600), 0.0, std::nullopt, seconds(600)), std::nullopt);
  EXPECT_EQ(worker.Run(kSilence - seconds(1), 0.0), std::nullopt);
  EXPECT_TRUE(worker.Run(seconds(2), 0.0).has_value());
}

TEST(WorkerSupervision, MoreResidentThanTheLimitEndsAWorkerSayingSo) {
  WatchedWorker worker(WorkerMemoryLimit{2'500'000'000, true});
  worker.resident = 2'400'000'000;
  ASSERT_EQ(worker.Run(seconds(5), 1.0), std::nullopt);
  worker.resident = 2'600'000'000;
  const std::optional<std::string> reason = worker.Run(seconds(1), 1.0);
  ASSERT_TRUE(reason.has_value());
  EXPECT_EQ(*reason,
            "the conversion process used more than 2.5 GB of memory and was ended; fewer files "
            "at once (--jobs) leave each more");

  WatchedWorker alone(WorkerMemoryLimit{300'000'000, false});
  alone.resident = 400'000'000;
  const std::optional<std::string> aloneReason = alone.Run(seconds(1), 1.0);
  ASSERT_TRUE(aloneReason.has_value());
  EXPECT_EQ(*aloneReason, "the conversion process used more than 300 MB of memory and was ended");
}

// A worker the kernel's out-of-memory killer ended is known by the count
// that rose meanwhile, and its file's message says what happened.
TEST(WorkerSupervision, TheSystemEndingAWorkerForMemoryIsToldSo) {
  EXPECT_EQ(OomKillsOfVmstat("nr_free_pages 1200\noom_kill 3\nnr_dirty 4\n"), 3u);
  EXPECT_EQ(OomKillsOfVmstat("nr_free_pages 1200\noom_kill_other 3\n"), std::nullopt);
  const WorkerSupervision alone({std::nullopt, kSilence, 1}, Clock::now());
  EXPECT_EQ(alone.SystemMemoryReason("signal 9 (SIGKILL)"),
            "the system ended the conversion process for want of memory (signal 9 (SIGKILL))");
  const WorkerSupervision ofMany({std::nullopt, kSilence, 4}, Clock::now());
  EXPECT_EQ(ofMany.SystemMemoryReason("signal 9 (SIGKILL)"),
            "the system ended the conversion process for want of memory (signal 9 (SIGKILL)); "
            "fewer files at once (--jobs) leave each more");
}

// Every video preset converts a 4K source with the threads of one of many
// files: the limit never falls below that, nor rises above four fifths of
// the memory.
TEST(WorkerMemoryLimit, SharesFourFifthsOfTheMemoryButNeverBelowTheFloor) {
  const uint64_t machine = 23 * kGigabyte;
  const uint64_t usable = machine / 5 * 4;
  const struct {
    uint64_t memory;
    int jobs;
    uint64_t bytes;
    bool fewerJobsRaiseIt;
  } cases[] = {
      {machine, 1, usable, false},
      {machine, 2, usable / 2, true},
      {machine, 15, kWorkerMemoryFloor, true},
      {4 * kGigabyte, 8, 4 * kGigabyte / 5 * 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.memory) + " bytes, --jobs " + std::to_string(c.jobs));
    const WorkerMemoryLimit limit = MemoryLimitOf(c.memory, c.jobs);
    EXPECT_EQ(limit.bytes, c.bytes);
    EXPECT_EQ(limit.fewerJobsRaiseIt, c.fewerJobsRaiseIt);
  }
}

TEST(WorkerMemoryLimit, AGroupLimitIsANumberOfBytes) {
  const struct {
    const char* text;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {"4294967296\n", 4294967296}, {"9223372036854771712\n", 9223372036854771712u},
      {"max\n", std::nullopt},      {"", std::nullopt},
      {"12k", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupMemoryLimit(c.text), c.bytes) << '"' << c.text << '"';
}

// The command's name may hold spaces and parentheses: the fields are
// counted from the last ')'.
TEST(ProcessUsage, AStatLineGivesResidentPagesAndProcessorTicks) {
  const std::string stat =
      "4242 (a) b (c) S 1 4242 4242 0 -1 4194560 1000 0 0 0 250 50 0 0 20 0 12 0 "
      "100 5000000 3000 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
  const std::optional<ProcessUsage> usage = ProcessUsageOfStat(stat, 100, 4096);
  ASSERT_TRUE(usage.has_value());
  EXPECT_EQ(usage->residentBytes, 3000u * 4096u);
  EXPECT_EQ(usage->cpuTime, milliseconds(3000));
  EXPECT_FALSE(usage->exited);
  std::string zombie = stat;
  zombie[zombie.find(") S ") + 2] = 'Z';
  EXPECT_TRUE(ProcessUsageOfStat(zombie, 100, 4096).value_or(ProcessUsage{}).exited);
  EXPECT_EQ(ProcessUsageOfStat("4242 (cut) S 1 2 3", 100, 4096), std::nullopt);
  EXPECT_EQ(ProcessUsageOfStat("", 100, 4096), std::nullopt);
}

}  // namespace
}  // namespace ombrel::cli
