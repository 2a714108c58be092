// What a container adds to the bytes of its streams, for a size target.
#pragma once

#include <cstdint>

#include "records/task_options.h"

namespace ombrel {

// A file's headers and index beside its streams.
inline constexpr int64_t kContainerBytes = 16 * 1024;

// A share of every byte (an MPEG program stream's packs and packet
// headers) and bytes per packet (an index entry, a block header).
struct ContainerCost {
  double share = 0;
  int64_t packetBytes = 0;
};

// The cost of the container the record's output is written in: a disc's
// program stream, else the muxer its format or file name chooses.
ContainerCost ContainerCostOf(const TOutputOptions& output);

}  // namespace ombrel
