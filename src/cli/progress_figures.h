// What a progress line tells about a running file: how far it got of the
// whole, how fast it goes and how long it still needs.
#pragma once

#include <cstdint>
#include <optional>

#include "cli/file_job.h"

namespace ombrel::cli {

struct ProgressFigures {
  int64_t doneMs = 0;
  std::optional<int64_t> totalMs;
  std::optional<double> percent;  // 0 to 100
  int64_t sizeBytes = 0;
  std::optional<double> speed;  // output time per wall-clock time
  std::optional<int64_t> leftMs;
};

// The total is the one the component reports, else the probed duration.
ProgressFigures FiguresOf(const FileJob& job, Clock::time_point now);

}  // namespace ombrel::cli
