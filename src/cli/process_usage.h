// What a running process uses, as the kernel tells it in /proc: how much of
// it is resident in memory, how much processor time its threads have had,
// and whether one of its threads is running or waits to run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrel::cli {

struct ProcessUsage {
  uint64_t residentBytes = 0;
  // User and system time of all its threads so far.
  std::chrono::milliseconds cpuTime{0};
  // It has exited and waits to be reaped (state Z or X).
  bool exited = false;
};

// None when the process is gone or its entry cannot be read.
std::optional<ProcessUsage> ReadProcessUsage(pid_t pid);

// Whether a thread of the process is running or waits for a processor
// (state R): a process the machine is too busy to run is not stalled.
bool AnyThreadRunnable(pid_t pid);

// The usage a /proc/PID/stat line gives; none when it is not one.
// ticksPerSecond and pageBytes: the kernel's clock ticks and page size.
std::optional<ProcessUsage> ProcessUsageOfStat(std::string_view stat, long ticksPerSecond,
                                               long pageBytes);

}  // namespace ombrel::cli
