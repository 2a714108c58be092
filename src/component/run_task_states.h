// Where each task of one run of the component stands. Start makes one for
// the tasks the run takes (by serial); the counts the run goes by are worked
// out from these states and never kept beside them. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace ombrel {

enum class RunTaskState {
  // Its turn has not come.
  Waiting,
  // Its turn came: its start is scheduled, it runs, or it is being stopped
  // before it ran. Its termination is still to be reported.
  Started,
  // Its termination was reported.
  Reported,
};

class RunTaskStates {
 public:
  // A run of these tasks, all waiting.
  explicit RunTaskStates(const std::vector<uint64_t>& serials);

  // Whether the task took part in this run, even when it was removed since:
  // a removed task that runs still ends its part of the run.
  bool Contains(uint64_t serial) const { return tasks_.contains(serial); }
  // Whether the task is listed and waits for its turn.
  bool Waiting(uint64_t serial) const;

  // A task added while the run goes on takes part in it, waiting for its
  // turn; one the run has already stays as it is.
  void Join(uint64_t serial);
  // Its turn came. A task past waiting stays where it is: a report is never
  // undone by a late start.
  void MarkStarted(uint64_t serial);
  void MarkReported(uint64_t serial);
  // The task left the list: the counts leave it out from now on.
  void MarkRemoved(uint64_t serial);

  // The tasks of the run that are still listed.
  int TaskCount() const;
  // Of those, the ones whose turn has not come.
  int PendingCount() const;
  // Of those, the ones whose termination was reported.
  int FinishedCount() const;
  // Every listed task of the run has reported: the run has nothing left.
  bool AllReported() const { return FinishedCount() == TaskCount(); }

 private:
  struct TaskInRun {
    RunTaskState state = RunTaskState::Waiting;
    bool removed = false;
  };

  TaskInRun* Find(uint64_t serial);
  int CountListed(bool (*counted)(RunTaskState)) const;

  std::map<uint64_t, TaskInRun> tasks_;
};

}  // namespace ombrel
