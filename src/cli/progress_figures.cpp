/*
 * Computes percent, speed and time left from a job's progress and the clock, leaving out each
 * figure whose inputs are not known yet.
 */
#include "cli/progress_figures.h"

#include <algorithm>
#include <cmath>

namespace ombrel::cli {

ProgressFigures FiguresOf(const FileJob& job, Clock::time_point now) {
  ProgressFigures figures;
  figures.doneMs = job.progress.currentMs;
  figures.sizeBytes = job.progress.sizeBytes;
  // Zero or less means that neither source knows the length; percent and time left then stay
  // empty.
  const int64_t total =
      job.progress.totalMs > 0 ? job.progress.totalMs : std::max<int64_t>(job.probedDurationMs, -1);
  if (total > 0) {
    figures.totalMs = total;
    figures.percent = std::clamp(
        100.0 * static_cast<double>(figures.doneMs) / static_cast<double>(total), 0.0, 100.0);
  }
  if (job.started) {
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - *job.started).count();
    if (elapsedMs > 0 && figures.doneMs > 0) {
      // With 30000 ms done in 10000 ms the speed is 3; of a total of 90000, the remaining 60000
      // take 20000 ms. The test above keeps the speed over zero, so it can be divided by.
      figures.speed = static_cast<double>(figures.doneMs) / elapsedMs;
      if (figures.totalMs) {
        const double left = static_cast<double>(std::max<int64_t>(total - figures.doneMs, 0));
        figures.leftMs = std::llround(left / *figures.speed);
      }
    }
  }
  return figures;
}

}  // namespace ombrel::cli
