// The processor time a process and every process below it have used, from
// /proc: tells a conversion that waits for good from one still working.
#pragma once

#include <sys/types.h>

namespace ombrel::fuzz {

// Seconds of user and system time of root and its descendants (those still
// running); 0 when /proc tells nothing.
double TreeCpuSeconds(pid_t root);

}  // namespace ombrel::fuzz
