/*
 * Settles how much resident memory each worker may have: the environment's value if it is usable,
 * else a share of MachineMemory, which sanitizer builds leave out.
 */
#include "cli/memory_limit.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "cli/machine_memory.h"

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

constexpr uint64_t kMegabyte = 1'000'000;

// Text that is not wholly a positive number is ignored as if the variable were unset.
std::optional<WorkerMemoryLimit> TestLimit() {
  const char* text = std::getenv(kWorkerMemoryVariable);
  if (text == nullptr) return std::nullopt;
  const std::string_view value(text);
  uint64_t megabytes = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), megabytes);
  if (error != std::errc() || end != value.data() + value.size() || megabytes == 0) {
    return std::nullopt;
  }
  return WorkerMemoryLimit{megabytes * kMegabyte, false};
}

}  // namespace

// With 32 GB, usable is 25.6 GB: two jobs get 12.8 GB each, four would get 6.4 GB and are raised
// to the 8 GB floor. With 8 GB, usable is 6.4 GB and caps the floor, so the flag stays false:
// fewer jobs would gain nothing. Dividing before multiplying keeps the product from overflowing.
WorkerMemoryLimit MemoryLimitOf(uint64_t memory, int jobs) {
  const uint64_t usable = memory / 5 * 4;
  const uint64_t share = usable / static_cast<uint64_t>(std::max(jobs, 1));
  const uint64_t bytes = std::min(std::max(share, kWorkerMemoryFloor), usable);
  return {bytes, jobs > 1 && bytes < usable};
}

std::optional<WorkerMemoryLimit> WorkerMemoryLimitFor(int jobs) {
  if (std::optional<WorkerMemoryLimit> test = TestLimit()) return test;
#ifdef OMBREL_SANITIZED
  static_cast<void>(jobs);
  return std::nullopt;
#else
  const std::optional<uint64_t> memory = MachineMemory();
  if (!memory) return std::nullopt;
  return MemoryLimitOf(*memory, jobs);
#endif
}

}  // namespace ombrel::cli
