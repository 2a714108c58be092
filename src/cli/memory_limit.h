// How much memory a worker process may keep resident, so that one that
// runs away with memory fails alone instead of taking the machine with it.
// What is resident counts, not the address space: encoders and the C
// library reserve far more address space than they ever touch (an AV1
// worker reserves ten times what it uses).
#pragma once

#include <cstdint>
#include <optional>

namespace ombrel::cli {

struct WorkerMemoryLimit {
  uint64_t bytes = 0;
  // Fewer files at once would give each worker more.
  bool fewerJobsRaiseIt = false;
};

// For tests: a limit in megabytes (10^6 bytes) that replaces the one worked
// out here, in every build.
inline constexpr char kWorkerMemoryVariable[] = "OMBREL_WORKER_MEMORY_MB";

// A worker is never ended below this: every video preset converts a 4K
// source within it, whatever --jobs (scripts/worker_memory.sh on 15
// processors: at most 5.2 GB, H.265 of a 10-bit source; AV1 5.1 GB, H.264
// 3.5 GB).
inline constexpr uint64_t kWorkerMemoryFloor = 8'000'000'000;

// Four fifths of memory shared among jobs workers, at least
// kWorkerMemoryFloor, at most four fifths of memory.
WorkerMemoryLimit MemoryLimitOf(uint64_t memory, int jobs);

// The limit for each of jobs workers on this machine (MachineMemory), or
// the test's limit. None when the memory is unknown, and in a build with a
// sanitizer, whose shadow memory and quarantine are no measure of the
// conversion's.
std::optional<WorkerMemoryLimit> WorkerMemoryLimitFor(int jobs);

}  // namespace ombrel::cli
