// How many processors this process may use: those of its affinity mask,
// fewer when its control group's CPU quota (containers, Slurm, Kubernetes)
// allows less time than that.
#pragma once

#include <optional>
#include <string_view>

namespace ombrel {

// At least 1.
int UsableCpuCount();

// The processors' share of one of filesAtOnce files converting together,
// rounded up: at least 1.
int CpuShareOfOneFile(int filesAtOnce);

// The processors a cgroup v2 "cpu.max" text ("QUOTA PERIOD", or "max
// PERIOD") allows, rounded up; nothing when it sets no limit or cannot be
// read.
std::optional<int> CpusOfQuota(std::string_view cpuMax);

}  // namespace ombrel
