/*
 * Judges from repeated readings of a worker's memory and processor time whether it must be ended,
 * and words the reason for its file. SupervisionLimitsFor makes the limits; a WorkerSupervision
 * then keeps one quiet stretch (its start and the processor time at that point), which OutputCame
 * and Look move forward when the worker shows life. The caller passes in the time and the usage:
 * no clock is read here, and ending the process is left to the caller.
 */
#include "cli/worker_supervision.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "binding/text_format.h"

namespace ombrel::cli {
namespace {

using std::chrono::milliseconds;

// Processor time below this share of the time that passed, with a little
// room for the clock tick a waiting process takes now and then, is none.
constexpr double kIdleShare = 0.05;
constexpr milliseconds kIdleRoom{20};
// Looks further apart than this mean this process did not run (stopped by
// Ctrl-Z, its event loop held): what came meanwhile was not seen, so the
// quiet time starts again.
constexpr auto kLooksApart = 20 * kSupervisionInterval;

// The whole text must be one number above 0 and at most 86400: "2.5" gives 2500 ms, "5s" gives
// none and leaves the default.
std::optional<milliseconds> TestSilence() {
  const char* text = std::getenv(kWorkerSilenceVariable);
  if (text == nullptr) return std::nullopt;
  const std::string_view value(text);
  double seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // Written as a negated comparison so that a parsed NaN is refused too.
  if (error != std::errc() || end != value.data() + value.size() || !(seconds > 0) ||
      seconds > 86'400) {
    return std::nullopt;
  }
  return milliseconds(std::llround(seconds * 1000));
}

// "2.5 GB", "300 MB" (10^9 and 10^6 bytes).
std::string MemoryText(uint64_t bytes) {
  const double megabytes = static_cast<double>(bytes) / 1e6;
  if (megabytes < 1000) return Format("%.0f MB", megabytes);
  return Format("%.1f GB", megabytes / 1000);
}

constexpr char kFewerJobs[] = "; fewer files at once (--jobs) leave each more";

std::string MemoryReason(const WorkerMemoryLimit& limit) {
  std::string reason = "the conversion process used more than " + MemoryText(limit.bytes) +
                       " of memory and was ended";
  if (limit.fewerJobsRaiseIt) reason += kFewerJobs;
  return reason;
}

std::string SilenceReason(milliseconds silence) {
  // Rounded up to whole seconds: 2500 ms reads as (2500 + 999) / 1000 = 3 s.
  return "the conversion process stopped responding (nothing for " +
         std::to_string((silence.count() + 999) / 1000) +
         " s, no processor time used) and was ended";
}

}  // namespace

SupervisionLimits SupervisionLimitsFor(int jobs) {
  SupervisionLimits limits;
  limits.memory = WorkerMemoryLimitFor(jobs);
  limits.jobs = jobs;
  if (const std::optional<milliseconds> silence = TestSilence()) limits.silence = *silence;
  return limits;
}

WorkerSupervision::WorkerSupervision(SupervisionLimits limits, Clock::time_point started)
    : limits_(limits), quietSince_(started) {}

void WorkerSupervision::OutputCame(Clock::time_point now) {
  quietSince_ = now;
  cpuWhenQuiet_.reset();
}

std::optional<std::string> WorkerSupervision::Look(Clock::time_point now, const ProcessUsage& usage,
                                                   const std::function<bool()>& anyThreadRunnable) {
  const bool looksApart = lastLook_ && now - *lastLook_ > kLooksApart;
  lastLook_ = now;
  // Checked before the quiet time, so looks far apart do not excuse too much memory.
  if (limits_.memory && usage.residentBytes > limits_.memory->bytes) {
    return MemoryReason(*limits_.memory);
  }
  if (looksApart || (cpuWhenQuiet_ && UsedProcessor(now, usage))) {
    QuietFrom(now, usage);
  } else if (!cpuWhenQuiet_) {
    // First look since the start or the last output: the quiet time still counts from there, but
    // processor time only from this reading.
    QuietFrom(quietSince_, usage);
  } else if (now - quietSince_ >= limits_.silence) {
    if (!anyThreadRunnable()) return SilenceReason(limits_.silence);
    // A runnable thread counts as life: the whole silence time must pass again before the question
    // is asked anew.
    QuietFrom(now, usage);
  }
  return std::nullopt;
}

std::string WorkerSupervision::SystemMemoryReason(const std::string& endText) const {
  std::string reason =
      "the system ended the conversion process for want of memory (" + endText + ")";
  if (limits_.jobs > 1) reason += kFewerJobs;
  return reason;
}

// Needs cpuWhenQuiet_ to be set. The allowance grows with the quiet stretch: after 10 s it is
// 10000 * 0.05 + 20 = 520 ms.
bool WorkerSupervision::UsedProcessor(Clock::time_point now, const ProcessUsage& usage) const {
  const auto quiet = std::chrono::duration_cast<milliseconds>(now - quietSince_);
  const milliseconds allowed =
      milliseconds(std::llround(static_cast<double>(quiet.count()) * kIdleShare)) + kIdleRoom;
  return usage.cpuTime - *cpuWhenQuiet_ > allowed;
}

void WorkerSupervision::QuietFrom(Clock::time_point since, const ProcessUsage& usage) {
  quietSince_ = since;
  cpuWhenQuiet_ = usage.cpuTime;
}

}  // namespace ombrel::cli
