/*
 * Asks the kernel which processors the calling thread may run on, and can narrow that set to its
 * lowest-numbered member, or to none when it is empty.
 */
#include "support/processor_sets.h"

namespace ombrel::testing {

cpu_set_t UsableProcessors() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  sched_getaffinity(0, sizeof(usable), &usable);
  return usable;
}

cpu_set_t FirstUsableProcessor() {
  const cpu_set_t usable = UsableProcessors();
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &usable)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  return one;
}

}  // namespace ombrel::testing
