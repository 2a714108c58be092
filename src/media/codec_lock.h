// The process-wide lock held around stream-information probing and every
// codec open and close, which the libraries do not make safe across threads.
#pragma once

#include <mutex>

namespace ombrel {

class CodecMutex {
 public:
  // Waits for the lock; a thread with a wait step runs it between attempts.
  void lock();
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

CodecMutex& CodecLock();

// What the calling thread does while it waits for the codec lock. The main
// thread of a program whose workers hand calls to it keeps running them, so
// that a worker holding the lock while it logs is never waited for in vain.
void SetCodecLockWaitStep(void (*step)());

}  // namespace ombrel
