/*
 * Keeps tasks in order behind one mutex and passes ownership to the caller when they are taken
 * out. The caller thus destroys them after the lock is released. A task destructor joining its
 * thread then cannot block that thread's lookups here.
 */
#include "component/ffmpeg_list.h"

#include <algorithm>

namespace ombrel {

bool TFFmpegList::Contains(const TFFmpeg* task) const {
  std::lock_guard lock(mutex_);
  // Compares addresses only; task itself is never dereferenced.
  return std::any_of(tasks_.begin(), tasks_.end(), [&](const auto& t) { return t.get() == task; });
}

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> task) {
  std::lock_guard lock(mutex_);
  task->TaskIndex = Count();
  tasks_.push_back(std::move(task));
  return Count() - 1;
}

std::unique_ptr<TFFmpeg> TFFmpegList::Take(int index) {
  std::lock_guard lock(mutex_);
  std::unique_ptr<TFFmpeg> task = std::move(tasks_.at(static_cast<size_t>(index)));
  tasks_.erase(tasks_.begin() + index);
  task->TaskIndex = -1;
  Renumber();
  return task;
}

std::vector<std::unique_ptr<TFFmpeg>> TFFmpegList::TakeEnded() {
  std::lock_guard lock(mutex_);
  std::vector<std::unique_ptr<TFFmpeg>> ended;
  for (auto& task : tasks_) {
    if (task->ThreadsEnded()) ended.push_back(std::move(task));
  }
  // Moved-out slots are null and must go before the lock is released, as FindByThread dereferences
  // every entry.
  std::erase(tasks_, nullptr);
  return ended;
}

std::vector<std::unique_ptr<TFFmpeg>> TFFmpegList::TakeAll() {
  std::lock_guard lock(mutex_);
  std::vector<std::unique_ptr<TFFmpeg>> all = std::move(tasks_);
  tasks_.clear();
  for (auto& task : all) task->TaskIndex = -1;
  return all;
}

TFFmpeg* TFFmpegList::FindByThread(uint32_t threadId) const {
  std::lock_guard lock(mutex_);
  for (const auto& task : tasks_) {
    if (task->ThreadId.load() == threadId) return task.get();
  }
  return nullptr;
}

// Runs with the lock held. Taking index 1 of three turns old index 2 into 1.
void TFFmpegList::Renumber() {
  for (size_t i = 0; i < tasks_.size(); ++i) tasks_[i]->TaskIndex = static_cast<int>(i);
}

}  // namespace ombrel
