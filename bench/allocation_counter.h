// Counts the heap allocations of the whole process: the program's own, the
// C++ library's and the media libraries' (which are loaded later and bind to
// the allocation functions this program defines).
#pragma once

#include <cstdint>

namespace ombrel::bench {

// Allocations made so far by any thread (malloc, calloc, realloc,
// posix_memalign, aligned_alloc, memalign; operator new goes through malloc).
uint64_t AllocationCount();

}  // namespace ombrel::bench
