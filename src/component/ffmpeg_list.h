// The component's ordered list of tasks; owns them. Changed on the main
// thread only; Contains and FindByThread may be asked from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "component/ffmpeg_task.h"

namespace ombrel {

class TFFmpegList {
 public:
  int Count() const { return static_cast<int>(tasks_.size()); }
  TFFmpeg& At(int index) const { return *tasks_.at(static_cast<size_t>(index)); }
  bool Contains(const TFFmpeg* task) const;

  // Appends task and gives it its position.
  int Add(std::unique_ptr<TFFmpeg> task);
  // Takes the task at index out of the list; later tasks move up.
  std::unique_ptr<TFFmpeg> Take(int index);
  // Takes out every task whose threads have ended; the others keep their
  // positions.
  std::vector<std::unique_ptr<TFFmpeg>> TakeEnded();
  std::vector<std::unique_ptr<TFFmpeg>> TakeAll();

  // The task converting on the thread with this id, or none.
  TFFmpeg* FindByThread(uint32_t threadId) const;

 private:
  void Renumber();

  std::vector<std::unique_ptr<TFFmpeg>> tasks_;
  mutable std::mutex mutex_;  // against Contains and FindByThread of other threads
};

}  // namespace ombrel
