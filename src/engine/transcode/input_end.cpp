#include "engine/transcode/input_end.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <string_view>

#include "binding/text_format.h"

namespace ombrel {
namespace {

// An input that ends this much before its stated end ended early: half a
// second, or 2% of a long one. Less is the usual slack of containers (sound
// a little shorter than the pictures, a rounded header).
constexpr int64_t kShortfallAllowance = AV_TIME_BASE / 2;
constexpr double kShortfallFraction = 0.02;
// A stated duration this many times what the data holds is no duration: a
// damaged header, not a file cut short.
constexpr double kImplausibleFactor = 20;
// Progress trusts an estimate from the bytes read only once this much of
// the file has been read.
constexpr double kLeastFractionRead = 0.01;

// µs the file's streams reached, in the run's time, and the forward jumps
// that were taken out of it.
int64_t ContentEnd(const TranscodeRun& run, int fileIndex) {
  int64_t end = 0;
  for (const InputStreamState& input : run.inputStreams) {
    if (input.fileIndex != fileIndex || input.unclaimed || input.nextTime == kNoTime) continue;
    end = std::max(end, input.nextTime);
  }
  return end + run.inputFiles[fileIndex].skippedTime;
}

bool Implausible(double statedSeconds, double evidenceSeconds) {
  return evidenceSeconds > 0 && statedSeconds > kImplausibleFactor * evidenceSeconds;
}

// "0:06.6", "1:02:03.4"
std::string ClockText(int64_t microseconds) {
  const int64_t tenths = std::max<int64_t>(microseconds, 0) / (AV_TIME_BASE / 10);
  const int64_t seconds = tenths / 10;
  const int64_t minutes = seconds / 60;
  const int64_t hours = minutes / 60;
  if (hours > 0) {
    return Format("%" PRId64 ":%02d:%02d.%d", hours, static_cast<int>(minutes % 60),
                  static_cast<int>(seconds % 60), static_cast<int>(tenths % 10));
  }
  return Format("%d:%02d.%d", static_cast<int>(minutes), static_cast<int>(seconds % 60),
                static_cast<int>(tenths % 10));
}

std::string EarlyEndOf(const TranscodeRun& run, int fileIndex) {
  const InputFileState& file = run.inputFiles[fileIndex];
  const int64_t reached = ContentEnd(run, fileIndex);
  if (!file.readError.empty()) {
    return Format("input ended early at %s (%s)", ClockText(reached).c_str(),
                  file.readError.c_str());
  }
  // kNoTime is the least time there is.
  const int64_t stated = std::max(file.statedEnd, file.countedEnd);
  if (stated == kNoTime) return {};
  const bool counted = file.countedEnd > file.statedEnd;
  const int64_t allowance = std::max<int64_t>(
      kShortfallAllowance, static_cast<int64_t>(kShortfallFraction * static_cast<double>(stated)));
  if (reached + allowance >= stated) return {};
  if (!counted && Implausible(static_cast<double>(stated), static_cast<double>(reached))) return {};
  return Format("input ended early at %s of %s", ClockText(reached).c_str(),
                ClockText(stated).c_str());
}

// Seconds the first input will last, judged from the part read so far;
// none before enough of it has been read.
std::optional<double> EstimateFromBytes(const TranscodeRun& run, double outputSeconds) {
  if (run.inputs.empty() || outputSeconds <= 0) return std::nullopt;
  AVIOContext* io = run.inputs.front().context->pb;
  if (io == nullptr) return std::nullopt;
  const int64_t size = lav::avio_size(io);
  const int64_t position = lav::avio_tell(io);
  if (size <= 0 || position <= 0) return std::nullopt;
  const double fraction = static_cast<double>(std::min(position, size)) / static_cast<double>(size);
  if (fraction < kLeastFractionRead) return std::nullopt;
  return outputSeconds / fraction;
}

}  // namespace

int64_t StatedEnd(const AVFormatContext& file, int64_t timeOffset) {
  if (file.duration == AV_NOPTS_VALUE || file.duration <= 0) return kNoTime;
  if (file.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return kNoTime;
  // Some containers count their duration from 0 (Matroska), others from
  // their start: the earlier of the two ends is what they claim for sure.
  const int64_t start = file.start_time != AV_NOPTS_VALUE ? file.start_time : 0;
  return std::min(start + file.duration, file.duration) + timeOffset;
}

int64_t CountedEnd(const AVFormatContext& file, int64_t timeOffset) {
  if (file.iformat == nullptr || std::string_view(file.iformat->name) != "avi") return kNoTime;
  int64_t end = kNoTime;
  for (unsigned i = 0; i < file.nb_streams; ++i) {
    const AVStream& stream = *file.streams[i];
    const AVRational rate = stream.avg_frame_rate;
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || stream.nb_frames <= 0 ||
        rate.num <= 0 || rate.den <= 0) {
      continue;
    }
    end = std::max(end, lav::av_rescale(stream.nb_frames, AV_TIME_BASE * rate.den, rate.num));
  }
  return end == kNoTime ? kNoTime : end + timeOffset;
}

std::string EarlyEndReason(const TranscodeRun& run) {
  for (size_t file = 0; file < run.inputFiles.size(); ++file) {
    std::string reason = EarlyEndOf(run, static_cast<int>(file));
    if (!reason.empty()) return reason;
  }
  return {};
}

int64_t ProgressTotalMs(const TranscodeRun& run, double outputSeconds) {
  const int64_t stated = run.options.totalDurationMs;
  if (stated <= 0) return stated;
  const std::optional<double> estimate = EstimateFromBytes(run, outputSeconds);
  if (!estimate || !Implausible(static_cast<double>(stated) / 1000, *estimate)) return stated;
  return static_cast<int64_t>(*estimate * 1000);
}

}  // namespace ombrel
