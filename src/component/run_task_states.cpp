/*
 * Holds one map from serial to state, which the mark methods change through Find and the counts
 * read afresh on each call. A serial not in the map is ignored by the mark methods. Removal only
 * sets a flag, so a removed task keeps its entry and its later report is still recorded, though no
 * count shows it.
 */
#include "component/run_task_states.h"

#include <algorithm>

namespace ombrel {

RunTaskStates::RunTaskStates(const std::vector<uint64_t>& serials) {
  // A serial given twice makes one entry.
  for (uint64_t serial : serials) tasks_.emplace(serial, TaskInRun{});
}

bool RunTaskStates::Waiting(uint64_t serial) const {
  const auto found = tasks_.find(serial);
  return found != tasks_.end() && !found->second.removed &&
         found->second.state == RunTaskState::Waiting;
}

void RunTaskStates::Join(uint64_t serial) { tasks_.try_emplace(serial); }

void RunTaskStates::MarkStarted(uint64_t serial) {
  TaskInRun* task = Find(serial);
  if (task != nullptr && task->state == RunTaskState::Waiting) task->state = RunTaskState::Started;
}

void RunTaskStates::MarkReported(uint64_t serial) {
  if (TaskInRun* task = Find(serial)) task->state = RunTaskState::Reported;
}

void RunTaskStates::MarkRemoved(uint64_t serial) {
  if (TaskInRun* task = Find(serial)) task->removed = true;
}

int RunTaskStates::TaskCount() const {
  return CountListed([](RunTaskState) { return true; });
}

int RunTaskStates::PendingCount() const {
  return CountListed([](RunTaskState state) { return state == RunTaskState::Waiting; });
}

int RunTaskStates::FinishedCount() const {
  return CountListed([](RunTaskState state) { return state == RunTaskState::Reported; });
}

RunTaskStates::TaskInRun* RunTaskStates::Find(uint64_t serial) {
  const auto found = tasks_.find(serial);
  return found != tasks_.end() ? &found->second : nullptr;
}

int RunTaskStates::CountListed(bool (*counted)(RunTaskState)) const {
  // With one task reported and removed, one reported and one waiting, TaskCount is 2, PendingCount
  // 1 and FinishedCount 1.
  return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [&](const auto& entry) {
    return !entry.second.removed && counted(entry.second.state);
  }));
}

}  // namespace ombrel
