// The states of one run's tasks and the counts the run goes by, above all
// when a task leaves the list in the middle of the run.
#include "component/run_task_states.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ombrel {
namespace {

struct Counts {
  int tasks = 0;
  int pending = 0;
  int finished = 0;
  bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& counts) {
  return out << "{tasks " << counts.tasks << ", pending " << counts.pending << ", finished "
             << counts.finished << "}";
}

Counts CountsOf(const RunTaskStates& run) {
  return {run.TaskCount(), run.PendingCount(), run.FinishedCount()};
}

// Task 2 of a run of 1, 2 and 3 is removed (task 1 has started by then) at
// the given point; the run then goes on to its end.
TEST(RunTaskStates, ARemovedTaskLeavesTheCountsButStaysPartOfItsRun) {
  enum class RemovedWhen { Waiting, Running, Reported };
  struct Case {
    const char* name;
    RemovedWhen when;
    Counts before;
    Counts after;
  };
  const Case cases[] = {
      {"waiting", RemovedWhen::Waiting, {3, 2, 0}, {2, 1, 0}},
      {"running", RemovedWhen::Running, {3, 1, 0}, {2, 1, 0}},
      {"after it reported", RemovedWhen::Reported, {3, 1, 1}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunTaskStates run({1, 2, 3});
    run.MarkStarted(1);
    if (c.when != RemovedWhen::Waiting) run.MarkStarted(2);
    if (c.when == RemovedWhen::Reported) run.MarkReported(2);
    EXPECT_EQ(CountsOf(run), c.before);

    run.MarkRemoved(2);
    EXPECT_EQ(CountsOf(run), c.after);
    EXPECT_FALSE(run.Waiting(2)) << "a removed task was offered a turn";
    EXPECT_TRUE(run.Contains(2)) << "its thread must still go on with the run";
    EXPECT_FALSE(run.AllReported());

    // A stopped task's termination comes after its removal: not counted.
    run.MarkReported(2);
    EXPECT_EQ(CountsOf(run), c.after);

    EXPECT_TRUE(run.Waiting(3));
    run.MarkStarted(3);
    run.MarkReported(1);
    EXPECT_FALSE(run.AllReported());
    run.MarkReported(3);
    EXPECT_EQ(CountsOf(run), (Counts{2, 0, 2}));
    EXPECT_TRUE(run.AllReported());
  }
}

// A start scheduled on the timer may come after a stop has reported the
// task without running it.
TEST(RunTaskStates, OnlyAWaitingTaskStartsAndNothingUndoesAReport) {
  RunTaskStates run({1, 2});
  run.MarkStarted(1);
  run.MarkReported(1);
  run.MarkStarted(1);
  EXPECT_EQ(CountsOf(run), (Counts{2, 1, 1}));

  run.MarkStarted(2);
  run.MarkStarted(2);
  EXPECT_FALSE(run.Waiting(2));
  EXPECT_EQ(CountsOf(run), (Counts{2, 0, 1}));
  EXPECT_FALSE(run.AllReported());
}

TEST(RunTaskStates, ATaskJoiningTheRunWaitsAndOneInItStaysWhereItIs) {
  RunTaskStates run({1});
  run.MarkStarted(1);
  run.Join(2);
  EXPECT_TRUE(run.Waiting(2));
  EXPECT_EQ(CountsOf(run), (Counts{2, 1, 0}));
  run.MarkReported(1);
  run.Join(1);
  EXPECT_EQ(CountsOf(run), (Counts{2, 1, 1})) << "a report is not undone";
  EXPECT_FALSE(run.AllReported());
}

TEST(RunTaskStates, ARunWithoutTasksHasNothingLeftAndIgnoresOtherTasks) {
  RunTaskStates run({});
  EXPECT_EQ(CountsOf(run), (Counts{0, 0, 0}));
  EXPECT_TRUE(run.AllReported());

  // A task of an earlier run, or added after this one started.
  for (void (RunTaskStates::*mark)(uint64_t) :
       {&RunTaskStates::MarkStarted, &RunTaskStates::MarkReported, &RunTaskStates::MarkRemoved}) {
    (run.*mark)(7);
  }
  EXPECT_FALSE(run.Contains(7));
  EXPECT_FALSE(run.Waiting(7));
  EXPECT_EQ(CountsOf(run), (Counts{0, 0, 0}));
  EXPECT_TRUE(run.AllReported());
}

}  // namespace
}  // namespace ombrel
