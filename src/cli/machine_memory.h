// How much memory this process's machine has for it: the physical memory,
// less when its control group (a container, a Slurm job, a systemd unit)
// is limited to less.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrel::cli {

// Bytes; none when the physical memory is unknown.
std::optional<uint64_t> MachineMemory();

// The bytes a group's memory limit file allows: cgroup v2 "memory.max"
// ("max" or a number) or v1 "memory.limit_in_bytes"; none for "max" or a
// text that is no number.
std::optional<uint64_t> GroupMemoryLimit(std::string_view text);

}  // namespace ombrel::cli
