/*
 * Asks the kernel for the calling thread's id through a raw system call, and uses that id to raise
 * the niceness of that one thread.
 */
#include "component/thread_identity.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ombrel {

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

void ApplyThreadPriority(TConvertPriority priority) {
  int nice = 0;
  switch (priority) {
    case TConvertPriority::Idle: nice = 19; break;
    case TConvertPriority::Lowest: nice = 15; break;
    case TConvertPriority::Lower: nice = 5; break;
    case TConvertPriority::Normal: return;
  }
  // On Linux the niceness belongs to each thread: this one only.
  const id_t thread = CurrentThreadId();
  // A niceness of -1 is valid, so errno, cleared first, tells failure. The larger value wins: at
  // 10, Lower (5) stays 10.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return;
  ::setpriority(PRIO_PROCESS, thread, std::max(current, nice));
}

}  // namespace ombrel
