// The allocation functions of the C library, counted and handed on to
// glibc's own implementations (its __libc_* entry points), so that the heap
// itself stays glibc's. The program exports these names (see CMakeLists.txt),
// so the media libraries, loaded at run time, call them too.
#include "allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* memory, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* memory);
}

namespace ombrel::bench {
namespace {

std::atomic<uint64_t> allocations{0};

void Count() { allocations.fetch_add(1, std::memory_order_relaxed); }

bool IsPowerOfTwo(size_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

uint64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }

}  // namespace ombrel::bench

extern "C" {

void* malloc(size_t size) {
  ombrel::bench::Count();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  ombrel::bench::Count();
  return __libc_calloc(count, size);
}

// Growing or moving a block counts as an allocation; realloc(p, 0) frees.
void* realloc(void* memory, size_t size) {
  if (size != 0 || memory == nullptr) ombrel::bench::Count();
  return __libc_realloc(memory, size);
}

void* memalign(size_t alignment, size_t size) {
  ombrel::bench::Count();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  ombrel::bench::Count();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** memory, size_t alignment, size_t size) {
  if (alignment % sizeof(void*) != 0 || !ombrel::bench::IsPowerOfTwo(alignment)) return EINVAL;
  ombrel::bench::Count();
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *memory = block;
  return 0;
}

void free(void* memory) { __libc_free(memory); }

}  // extern "C"
