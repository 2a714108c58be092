#include "app/freed_memory.h"

// Any header of the C library tells whether it is glibc.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ombrel {
namespace {

#if defined(__GLIBC__)
// glibc's own starting values; setting them explicitly stops it from
// moving them.
constexpr int kLargeBlockBytes = 128 * 1024;
#endif

}  // namespace

void KeepLargeBlocksReturnable() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
  mallopt(M_TRIM_THRESHOLD, kLargeBlockBytes);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace ombrel
