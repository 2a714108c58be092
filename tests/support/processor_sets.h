// The processors a test runs its conversions on.
#pragma once

#include <sched.h>

namespace ombrel::testing {

// The processors this process may use.
cpu_set_t UsableProcessors();
// The first of them alone.
cpu_set_t FirstUsableProcessor();

}  // namespace ombrel::testing
