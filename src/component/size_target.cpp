#include "component/size_target.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "component/container_cost.h"
#include "component/first_sound_stream.h"
#include "component/size_target_encoders.h"
#include "component/task_option_applying.h"
#include "engine/custom_ffmpeg.h"
#include "engine/opening/input_file.h"
#include "engine/options/targets.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/coarsest_bits.h"
#include "media/stream_kinds.h"

namespace ombrel {
namespace {

constexpr int64_t kBytesPerMegabyte = 1000 * 1000;
// What the sound is counted at when neither the record nor the source says.
constexpr int64_t kAssumedAudioBitrate = 128000;
// Pictures a second counted for a source that does not tell, and packets
// of sound (frames of 20 ms; AAC's of 48 kHz are longer).
constexpr double kMostPicturesPerSecond = 60;
constexpr double kSoundPacketsPerSecond = 50;
// The engine names the statistics of its first output stream after the
// prefix so.
constexpr const char* kPassPrefix = "pass";
constexpr const char* kFirstStreamStatistics = "pass-0.log";

// What the output carries, as far as the size goes.
struct OutputStreams {
  double seconds = 0;
  int64_t audioBitrate = 0;  // 0: no sound
  double packetsPerSecond = 0;
};

std::string MegabytesText(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g MB", static_cast<double>(bytes) / kBytesPerMegabyte);
  return text;
}

// Rounds to whole seconds before splitting them up, so 3725.4 gives "1:02:05".
std::string LengthText(double seconds) {
  const auto whole = static_cast<int64_t>(std::llround(seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
  return text;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The options the passes of an encoder set: given by the user as well,
// one of the two would be lost.
std::vector<std::string_view> OptionsOfThePasses(const SizeTargetEncoder& encoder) {
  std::vector<std::string_view> names = {"b", "vb"};
  switch (encoder.passes) {
    case SizeTargetPasses::kEngineAndX264: names.push_back("stats"); [[fallthrough]];
    case SizeTargetPasses::kEngine:
      names.push_back("pass");
      names.push_back("passlogfile");
      break;
    case SizeTargetPasses::kX265: names.push_back("x265-params"); break;
    case SizeTargetPasses::kOne: break;
  }
  if (encoder.toleranceSeconds > 0) names.push_back("bt");
  if (!encoder.rateOption.empty()) names.push_back(encoder.rateOption);
  return names;
}

// A disc whose players read one rate only.
std::string FixedDiscRateRefusal(const TOutputOptions& output) {
  const char* kind = TargetKindOf(output);
  if (kind == nullptr) return {};
  const auto rates = options::DiscVideoBitratesOf(kind);
  if (!rates || rates->least <= 0 || rates->least != rates->most) return {};
  return Format("a %s's pictures have a fixed bit rate of %lld kbit/s", UpperCase(kind).c_str(),
                static_cast<long long>(rates->most / 1000));
}

// The highest rate the output's players read: the user's "maxrate", a
// disc's; 0 for no limit.
int64_t HighestVideoBitrate(const TOutputOptions& output) {
  int64_t highest = output.VideoMaxRate > 0 ? output.VideoMaxRate : 0;
  if (const char* kind = TargetKindOf(output)) {
    const auto rates = options::DiscVideoBitratesOf(kind);
    if (rates && rates->most > 0) {
      highest = highest > 0 ? std::min(highest, rates->most) : rates->most;
    }
  }
  return highest;
}

// The source's length in seconds as the output will have it.
double OutputSeconds(const AVFormatContext& source, const TInputOptions& input,
                     const TOutputOptions& output) {
  if (source.duration == AV_NOPTS_VALUE || source.duration <= 0) {
    throw FFMpegException(
        "A size target needs the length of the source, and this source does not tell it");
  }
  double seconds = static_cast<double>(source.duration) / AV_TIME_BASE;
  // The start comes off before the recording time caps the rest: 3600 s with a StartTime of 600000
  // ms and a RecordingTime of 1200000 ms become 3000 s, then 1200 s.
  if (input.StartTime > 0) seconds -= input.StartTime / 1000.0;
  if (output.RecordingTime > 0) seconds = std::min(seconds, output.RecordingTime / 1000.0);
  if (seconds <= 0) throw FFMpegException("A size target needs a part of the source to convert");
  return seconds;
}

// The rate of the sound the output will carry (the engine takes one sound
// stream by default).
int64_t AudioBitrate(const AVFormatContext& source, const TOutputOptions& output) {
  const AVStream* audio = FirstSoundStream(source);
  if (output.DisableAudio || audio == nullptr) return 0;
  if (output.AudioCodec == "copy") {
    // Copied sound keeps the source's rate, so the record's AudioBitrate has no say here.
    const int64_t rate = audio->codecpar->bit_rate;
    return rate > 0 ? rate : kAssumedAudioBitrate;
  }
  return output.AudioBitrate > 0 ? output.AudioBitrate : kAssumedAudioBitrate;
}

// Pictures a second of the output: the rate it is made at, else the
// source's.
double PicturesPerSecond(const AVFormatContext& source, const TOutputOptions& output) {
  AVRational rate{0, 1};
  if (!output.FrameRate.empty() && lav::av_parse_video_rate(&rate, output.FrameRate.c_str()) >= 0 &&
      rate.num > 0 && rate.den > 0) {
    return av_q2d(rate);
  }
  for (unsigned i = 0; i < source.nb_streams; ++i) {
    const AVStream& stream = *source.streams[i];
    if (ConvertedMediaType(stream) != AVMEDIA_TYPE_VIDEO) continue;
    rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    if (rate.num > 0 && rate.den > 0) return av_q2d(rate);
  }
  return kMostPicturesPerSecond;
}

OutputStreams StreamsOf(const AVFormatContext& source, const TInputOptions& input,
                        const TOutputOptions& output) {
  OutputStreams streams;
  streams.seconds = OutputSeconds(source, input, output);
  streams.audioBitrate = AudioBitrate(source, output);
  streams.packetsPerSecond =
      PicturesPerSecond(source, output) + (streams.audioBitrate > 0 ? kSoundPacketsPerSecond : 0);
  return streams;
}

// The video bit rate (bits/s) that makes the streams fill targetBytes in a
// container of that cost, the pictures at videoShare of what is left for
// them. Raises FFMpegException with a message for the user when it would be
// below kLeastVideoBitrate.
int64_t VideoBitrateFor(int64_t targetBytes, const OutputStreams& streams,
                        const ContainerCost& container, double videoShare) {
  const double containerBytes =
      static_cast<double>(targetBytes) * container.share + static_cast<double>(kContainerBytes) +
      static_cast<double>(container.packetBytes) * streams.packetsPerSecond * streams.seconds;
  const double streamsBitrate =
      (static_cast<double>(targetBytes) - containerBytes) * 8 / streams.seconds;
  const double videoBitrate =
      (streamsBitrate - static_cast<double>(streams.audioBitrate)) * videoShare;
  if (videoBitrate < kLeastVideoBitrate) {
    throw FFMpegException("A size target of " + MegabytesText(targetBytes) + " is too small for " +
                          LengthText(streams.seconds) +
                          " of this file: choose a larger size or convert a shorter part");
  }
  return static_cast<int64_t>(videoBitrate);
}

// x265 reads its parameters as name=value pairs between colons.
std::string X265Parameters(int pass, const std::filesystem::path& statistics) {
  const std::string path = statistics.string();
  if (path.find(':') != std::string::npos) {
    throw FFMpegException("x265 cannot take its statistics in a folder whose name holds a colon: " +
                          path);
  }
  return "pass=" + std::to_string(pass) + ":stats=" + path;
}

}  // namespace

std::string SizeTargetRefusal(const TOutputOptions& output) {
  if (output.DisableVideo || output.VideoCodec == "copy") {
    return "its pictures are copied or left out, not encoded";
  }
  if (std::string refusal = FixedDiscRateRefusal(output); !refusal.empty()) return refusal;
  const SizeTargetEncoder* encoder = SizeTargetEncoderOf(output.VideoCodec);
  if (encoder == nullptr) {
    return "the encoder " +
           (output.VideoCodec.empty() ? std::string("the container chooses") : output.VideoCodec) +
           " is not known to keep to a size";
  }
  for (const std::string_view name : OptionsOfThePasses(*encoder)) {
    const std::string option(name);
    if (UserOptionsName(output, option.c_str())) {
      return "option " + option + " is one the passes set";
    }
  }
  return {};
}

SizeTargetPlan::SizeTargetPlan(const TCustomFFmpeg& engine, const TInputOptions& input,
                               const TOutputOptions& output)
    : targetBytes_(output.TargetSize) {
  if (const std::string refusal = SizeTargetRefusal(output); !refusal.empty()) {
    throw FFMpegException("A size target cannot be kept here: " + refusal);
  }
  encoder_ = SizeTargetEncoderOf(output.VideoCodec);
  if (engine.InputFileCount() == 0) throw FFMpegException("Must supply at least one input file");
  const OutputStreams streams = StreamsOf(*engine.Input(0).context, input, output);
  seconds_ = streams.seconds;
  videoBitrate_ =
      VideoBitrateFor(targetBytes_, streams, ContainerCostOf(output), encoder_->videoShare);
  if (const int64_t highest = HighestVideoBitrate(output); highest > 0) {
    videoBitrate_ = std::min(videoBitrate_, highest);
  }
  if (encoder_->passes != SizeTargetPasses::kOne) {
    statistics_ = std::make_unique<PassStatisticsFolder>();
  }
}

void SizeTargetPlan::MakeStatisticsFolder() const {
  if (statistics_) statistics_->Make();
}

void SizeTargetPlan::ApplyTo(TCustomFFmpeg& engine, int pass) const {
  engine.SetGenericOption("vb", std::to_string(videoBitrate_));
  // An encoder that misses by more than its share fails the output.
  if (pass != 1) engine.SetSizeTarget(targetBytes_);
  const SizeTargetEncoder& encoder = *encoder_;
  if (encoder.toleranceSeconds > 0) {
    const double tolerance = static_cast<double>(videoBitrate_) * encoder.toleranceSeconds;
    engine.SetGenericOption("bt", std::to_string(std::llround(tolerance)));
  }
  if (!encoder.rateOption.empty()) {
    engine.SetGenericOption(std::string(encoder.rateOption), std::string(encoder.rateValue));
  }
  if (!TwoPasses()) return;
  const std::filesystem::path& folder = statistics_->Path();
  if (encoder.passes == SizeTargetPasses::kX265) {
    engine.SetGenericOption("x265-params", X265Parameters(pass, folder / "x265.log"));
    return;
  }
  engine.SetOption("pass", std::to_string(pass));
  engine.SetOption("passlogfile", (folder / kPassPrefix).string());
  // x264 keeps its statistics in a file of its own naming.
  if (encoder.passes == SizeTargetPasses::kEngineAndX264) {
    engine.SetGenericOption("stats", (folder / "x264.log").string());
  }
}

void SizeTargetPlan::CheckFirstPass() const {
  if (!encoder_->firstPassShowsReach) return;
  std::ifstream file(statistics_->Path() / kFirstStreamStatistics, std::ios::binary);
  const std::string statistics((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
  const std::optional<CoarsestPictures> coarsest = CoarsestBits(statistics);
  if (!coarsest) throw FFMpegException("The first pass left no statistics for the second");
  const double leastBitrate = coarsest->bits / seconds_;
  if (SecondPassReaches(leastBitrate, static_cast<double>(videoBitrate_))) return;
  throw FFMpegException(Format(
      "A size target of %s is too small for %s of this file: the %s encoder makes its pictures at "
      "%.0f kbit/s at the least, and %.0f kbit/s fit; choose a larger size or convert a shorter "
      "part",
      MegabytesText(targetBytes_).c_str(), LengthText(seconds_).c_str(),
      std::string(encoder_->codec).c_str(), leastBitrate / 1000,
      static_cast<double>(videoBitrate_) / 1000));
}

}  // namespace ombrel
