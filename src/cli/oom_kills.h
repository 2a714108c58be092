// How many processes the kernel's out-of-memory killer has ended since the
// machine started (/proc/vmstat "oom_kill", which counts the kills for a
// control group's limit too): a worker ended by SIGKILL while it rose was
// ended for want of memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrel::cli {

// None when the kernel does not tell.
std::optional<uint64_t> SystemOomKills();

// The count a /proc/vmstat text gives; none when it has none.
std::optional<uint64_t> OomKillsOfVmstat(std::string_view vmstat);

}  // namespace ombrel::cli
