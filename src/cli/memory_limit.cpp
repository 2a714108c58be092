/*
 * Derives the address space limit of one worker from the physical memory and the number of
 * workers.
 */
#include "cli/memory_limit.h"

#include <unistd.h>

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OMBREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define OMBREL_SANITIZED 1
#endif
#endif

namespace ombrel::cli {
namespace {

constexpr uint64_t kLeast = uint64_t{1} << 30;

}  // namespace

std::optional<uint64_t> WorkerAddressSpace(int jobs) {
#ifdef OMBREL_SANITIZED
  static_cast<void>(jobs);
  return std::nullopt;
#else
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::nullopt;
  const uint64_t memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  // Dividing first keeps the product from overflowing. With 16 GiB, 4 jobs get about 3.2 GiB each;
  // 16 jobs would get 0.8 and are raised to 1 GiB. A jobs value below 1 counts as 1.
  return std::max(memory / 5 * 4 / static_cast<uint64_t>(std::max(jobs, 1)), kLeast);
#endif
}

}  // namespace ombrel::cli
