#include "component/main_thread_queue.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace ombrel {
namespace {

struct HandedCall {
  const std::function<void()>* call = nullptr;
  bool done = false;
};

struct Queue {
  std::mutex mutex;
  std::condition_variable changed;  // a call was handed or run, or a wake
  std::deque<HandedCall*> calls;
  bool wakeUpPosted = false;
  unsigned wakes = 0;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

// Asks the main thread's event loop to run the handed calls.
void PostWakeUp(Queue& queue) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || queue.wakeUpPosted) return;
  queue.wakeUpPosted = true;
  QMetaObject::invokeMethod(
      application, [] { CheckSynchronize(); }, Qt::QueuedConnection);
}

}  // namespace

bool IsMainThread() {
  QCoreApplication* application = QCoreApplication::instance();
  return application != nullptr && QThread::currentThread() == application->thread();
}

void Synchronize(const std::function<void()>& call) {
  // Without an application there is no main thread to hand calls to.
  if (IsMainThread() || QCoreApplication::instance() == nullptr) {
    call();
    return;
  }
  Queue& queue = TheQueue();
  HandedCall handed{&call};
  std::unique_lock lock(queue.mutex);
  queue.calls.push_back(&handed);
  PostWakeUp(queue);
  queue.changed.notify_all();
  queue.changed.wait(lock, [&] { return handed.done; });
}

void CheckSynchronize() {
  Queue& queue = TheQueue();
  std::unique_lock lock(queue.mutex);
  queue.wakeUpPosted = false;
  while (!queue.calls.empty()) {
    HandedCall* handed = queue.calls.front();
    queue.calls.pop_front();
    lock.unlock();
    // The component catches what its handlers raise; anything else would
    // leave the handing thread waiting forever.
    try {
      (*handed->call)();
    } catch (...) {
    }
    lock.lock();
    handed->done = true;
    queue.changed.notify_all();
  }
}

void WaitOnMainThread(const std::function<bool()>& done) {
  Queue& queue = TheQueue();
  for (;;) {
    unsigned wakes = 0;
    {
      std::lock_guard lock(queue.mutex);
      wakes = queue.wakes;
    }
    CheckSynchronize();
    if (done()) return;
    std::unique_lock lock(queue.mutex);
    // The timeout covers a condition that changed without a wake.
    queue.changed.wait_for(lock, std::chrono::milliseconds(100),
                           [&] { return !queue.calls.empty() || queue.wakes != wakes; });
  }
}

void WakeMainThread() {
  Queue& queue = TheQueue();
  {
    std::lock_guard lock(queue.mutex);
    ++queue.wakes;
  }
  queue.changed.notify_all();
}

}  // namespace ombrel
