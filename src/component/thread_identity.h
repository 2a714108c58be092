// Linux thread ids and the niceness of worker threads.
#pragma once

#include <cstdint>

#include "component/component_types.h"

namespace ombrel {

// The kernel's id of the calling thread.
uint32_t CurrentThreadId();

// Lowers the calling thread's scheduling priority as priority says (idle,
// lowest, lower); normal keeps what the thread has. A priority above what
// the thread may take is left as it is, silently.
void ApplyThreadPriority(TConvertPriority priority);

}  // namespace ombrel
