// How much address space a worker process may take, so that one that runs
// away with memory fails alone instead of taking the machine with it.
#pragma once

#include <cstdint>
#include <optional>

namespace ombrel::cli {

// Four fifths of the machine's memory shared among jobs workers, at least
// 1 GiB each. None when the memory is unknown, and in a build with a sanitizer, which reserves far
// more address space than it ever uses.
std::optional<uint64_t> WorkerAddressSpace(int jobs);

}  // namespace ombrel::cli
