#include "engine/transcode/input_end.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "binding/text_format.h"
#include "engine/transcode/clock_text.h"
#include "media/stream_kinds.h"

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
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

bool IsAvi(const AVFormatContext& file) {
  return file.iformat != nullptr && std::string_view(file.iformat->name) == "avi";
}

// The readers that give each stream a length of its own, from the file's
// header: AVI's stream headers, MP4's track headers, RealMedia's stream
// properties. Others give none, or the file's to every stream (ASF).
bool StatesStreamLengths(const AVFormatContext& file) {
  if (file.iformat == nullptr) return false;
  const std::string_view name = file.iformat->name;
  return name == "avi" || name == "rm" || name.starts_with("mov,");
}

// Where an AVI's pictures end by its header's count, from 0 (µs); kNoTime
// for other streams.
int64_t CountedStreamEnd(const AVFormatContext& file, const AVStream& stream) {
  const AVRational rate = stream.avg_frame_rate;
  if (!IsAvi(file) || stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || stream.nb_frames <= 0 ||
      rate.num <= 0 || rate.den <= 0) {
    return kNoTime;
  }
  return lav::av_rescale(stream.nb_frames, AV_TIME_BASE * rate.den, rate.num);
}

// Where the stream says it ends by its own length (µs, in the file's time);
// kNoTime when it has none, or has the file's: the libraries give a stream
// without a time of its own the file's start and duration.
int64_t OwnStreamEnd(const AVFormatContext& file, const AVStream& stream) {
  if (!StatesStreamLengths(file) || stream.duration == AV_NOPTS_VALUE || stream.duration <= 0 ||
      file.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
    return kNoTime;
  }
  const int64_t duration = lav::av_rescale_q(stream.duration, stream.time_base, kMicroseconds);
  const int64_t start = stream.start_time != AV_NOPTS_VALUE
                            ? lav::av_rescale_q(stream.start_time, stream.time_base, kMicroseconds)
                            : 0;
  const int64_t tick = lav::av_rescale_q(1, stream.time_base, kMicroseconds) + 1;
  const int64_t fileStart = file.start_time != AV_NOPTS_VALUE ? file.start_time : 0;
  if (file.duration != AV_NOPTS_VALUE && std::llabs(duration - file.duration) <= tick &&
      std::llabs(start - fileStart) <= tick) {
    return kNoTime;
  }
  // As for the file: the earlier of the two ends is what it claims for sure.
  return std::min(start + duration, duration);
}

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

// Whether a stream or file that reached reached (µs) ended well before
// stated, where it says it ends.
bool EndsWellBefore(int64_t reached, int64_t stated) {
  const int64_t allowance = std::max<int64_t>(
      kShortfallAllowance, static_cast<int64_t>(kShortfallFraction * static_cast<double>(stated)));
  return reached + allowance < stated;
}

std::string EarlyEndText(int64_t reached, int64_t stated) {
  return Format("input ended early at %s of %s", ClockText(reached).c_str(),
                ClockText(stated).c_str());
}

// The file as a whole: a read error, or the end of all its streams well
// before the end the file states.
std::string FileEarlyEnd(const TranscodeRun& run, int fileIndex) {
  const InputFileState& file = run.inputFiles[fileIndex];
  const int64_t reached = ContentEnd(run, fileIndex);
  if (!file.readError.empty()) {
    return Format("input ended early at %s (%s)", ClockText(reached).c_str(),
                  file.readError.c_str());
  }
  // kNoTime is the least time there is.
  const int64_t stated = std::max(file.statedEnd, file.countedEnd);
  if (stated == kNoTime || !EndsWellBefore(reached, stated)) return {};
  const bool counted = file.countedEnd > file.statedEnd;
  if (!counted && Implausible(static_cast<double>(stated), static_cast<double>(reached))) return {};
  return EarlyEndText(reached, stated);
}

// Each kept stream that states an end of its own: pictures cut off while
// the sound, stored first, is whole (or the other way round) leave the
// file's content reaching its end.
std::string StreamEarlyEnd(const TranscodeRun& run, const InputStreamState& input) {
  if (input.unclaimed || input.statedEnd == kNoTime) return {};
  const InputFileState& file = run.inputFiles[input.fileIndex];
  const int64_t reached = (input.nextTime != kNoTime ? input.nextTime : 0) + file.skippedTime;
  if (!EndsWellBefore(reached, input.statedEnd)) return {};
  // A stream that gave nothing is judged by what the file gave.
  const int64_t evidence = reached > 0 ? reached : ContentEnd(run, input.fileIndex);
  if (!input.statedEndCounted &&
      Implausible(static_cast<double>(input.statedEnd), static_cast<double>(evidence))) {
    return {};
  }
  const bool pictures = input.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  return EarlyEndText(reached, input.statedEnd) + Format(" (its %s, stream #%d.%d)",
                                                         pictures ? "pictures" : "sound",
                                                         input.fileIndex, input.streamIndex);
}

// A file that holds less of the packet data than its header counts (a cut
// ASF file, whose reader then states no duration).
std::string DataEarlyEnd(const TranscodeRun& run, int fileIndex) {
  const double share = run.inputFiles[fileIndex].dataShare;
  if (share >= 1) return {};
  return Format("input ended early at %s (the file holds %d%% of the data its header counts)",
                ClockText(ContentEnd(run, fileIndex)).c_str(),
                static_cast<int>(std::floor(share * 100)));
}

std::string EarlyEndOf(const TranscodeRun& run, int fileIndex) {
  std::string reason = FileEarlyEnd(run, fileIndex);
  if (!reason.empty()) return reason;
  for (const InputStreamState& input : run.inputStreams) {
    if (input.fileIndex != fileIndex) continue;
    reason = StreamEarlyEnd(run, input);
    if (!reason.empty()) return reason;
  }
  return DataEarlyEnd(run, fileIndex);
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
  int64_t end = kNoTime;
  for (unsigned i = 0; i < file.nb_streams; ++i) {
    end = std::max(end, CountedStreamEnd(file, *file.streams[i]));
  }
  return end == kNoTime ? kNoTime : end + timeOffset;
}

void TakeStatedEnd(InputStreamState& input, const AVFormatContext& file, int64_t timeOffset,
                   double timeScale) {
  const AVMediaType type = ConvertedMediaType(*input.stream);
  if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) return;
  const int64_t counted = CountedStreamEnd(file, *input.stream);
  const int64_t own = OwnStreamEnd(file, *input.stream);
  const int64_t end = std::max(counted, own);
  if (end == kNoTime) return;
  // Option "itsscale" multiplies the stream's times, moved by the offset.
  const double scale = timeScale != 0 ? timeScale : 1;
  input.statedEnd = static_cast<int64_t>(static_cast<double>(end + timeOffset) * scale);
  input.statedEndCounted = counted > own;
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
