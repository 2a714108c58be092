#include "engine/options/targets.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "binding/text_format.h"
#include "binding/text_helpers.h"
#include "engine/options/codec_options.h"
#include "engine/options/format_options.h"
#include "engine/options/generic_options.h"
#include "engine/options/picture_options.h"
#include "engine/support/ffmpeg_exception.h"
#include "media/stream_kinds.h"

namespace ombrel::options {
namespace {

struct NormSettings {
  const char* frameRate;
  const char* vcdSize;
  const char* svcdSize;
  const char* dvdSize;  // also DV
  const char* gopSize;
};

NormSettings SettingsOf(TvNorm norm) {
  if (norm == TvNorm::Pal) return {"25", "352x288", "480x576", "720x576", "15"};
  const char* rate = norm == TvNorm::Ntsc ? "30000/1001" : "24000/1001";
  return {rate, "352x240", "480x480", "720x480", "18"};
}

constexpr double kPalRate = 25;
constexpr double kNtscRate = 30000.0 / 1001;
constexpr double kLowestDiscRate = 20;  // the octave the disc rates lie in
constexpr double kHighestDiscRate = 40;

// PAL for 25 frames per second, NTSC for 29.97 and 23.976, exactly.
std::optional<TvNorm> NormOfRate(double framesPerSecond) {
  const long millihertz = std::lround(framesPerSecond * 1000);
  if (millihertz == 25000) return TvNorm::Pal;
  if (millihertz == 29970 || millihertz == 23976) return TvNorm::Ntsc;
  return std::nullopt;
}

// Whether the inputs hold sound but no pictures (a cover picture is none).
bool SoundOnly(const OptionContext& context) {
  if (context.inputs.empty()) return false;
  for (const InputFile& input : context.inputs) {
    if (!input.context) return false;
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
      if (ConvertedMediaType(*input.context->streams[i]) == AVMEDIA_TYPE_VIDEO) return false;
    }
  }
  return true;
}

// The norm whose rate lies nearer, the rate first brought within an octave
// of them (50 fps is PAL's, 60 NTSC's, 15 NTSC's): 30 and 24 fps sources go
// to NTSC and PAL as a player would show them.
TvNorm NearerNorm(double framesPerSecond) {
  double rate = framesPerSecond;
  while (rate >= kHighestDiscRate) rate /= 2;
  while (rate > 0 && rate < kLowestDiscRate) rate *= 2;
  return std::fabs(rate - kPalRate) <= std::fabs(rate - kNtscRate) ? TvNorm::Pal : TvNorm::Ntsc;
}

TvNorm FallbackNorm(const std::string& fallbackNorm) {
  if (fallbackNorm == "film") return TvNorm::Film;
  if (fallbackNorm == "ntsc") return TvNorm::Ntsc;
  return TvNorm::Pal;
}

TvNorm DecideNorm(const OptionContext& context, const std::string& fallbackNorm) {
  const AVRational rate = context.options.frameRate;
  // Sound alone has no rate to decide by; the disc's sound is the same.
  if (rate.den == 0 && SoundOnly(context)) return FallbackNorm(fallbackNorm);
  if (rate.den == 0) throw FFMpegException("frame_rate is invalid.");
  if (auto norm = NormOfRate(static_cast<double>(rate.num) / rate.den)) return *norm;
  for (const InputFile& input : context.inputs) {
    for (const CodecContextPtr& decoder : input.decoders) {
      if (!decoder || decoder->codec_type != AVMEDIA_TYPE_VIDEO || decoder->time_base.num == 0) {
        continue;
      }
      const double ticksPerSecond =
          static_cast<double>(decoder->time_base.den) / decoder->time_base.num;
      if (auto norm = NormOfRate(ticksPerSecond)) return *norm;
    }
  }
  return NearerNorm(static_cast<double>(rate.num) / rate.den);
}

// The disc's aspect ratio unless one is set.
void ApplyDiscAspect(OptionContext& context, const char* aspect) {
  if (context.options.frameAspectRatio != 0) return;
  context.log.Info(Format("Assuming %s for aspect ratio", aspect));
  SetAspect(context.options, aspect);
}

// The settings every MPEG disc shares: codecs, container, size, rate, group
// of pictures.
void ApplyDiscBasics(OptionContext& context, const char* videoCodec, const char* audioCodec,
                     const char* format, const char* size, const NormSettings& settings) {
  OptionState& options = context.options;
  SetCodecName(options, StreamKind::Video, videoCodec);
  SetCodecName(options, StreamKind::Audio, audioCodec);
  SetOutputFormat(options, context.log, format);
  SetFrameSize(options, size);
  SetFrameRate(options, settings.frameRate);
  SetGenericOption(options, context.holders, "gop", settings.gopSize);
}

// A value of the libraries' option tables a disc sets; keepChosen: not
// when the user chose one (SVCD and DVD players take any rate up to their
// maximum; a VCD's rates are fixed).
struct DiscValue {
  const char* name;
  const char* value;
  bool keepChosen = false;
};

enum class DiscChannels { kStereo, kStereoWhenMono };

// What an MPEG disc sets, beside its norm's size, rate and group of pictures.
struct DiscTarget {
  const char* name;
  const char* videoCodec;
  const char* audioCodec;
  const char* format;
  const char* NormSettings::*size;
  std::span<const DiscValue> values;
  int sampleRate;
  DiscChannels channels;
  float muxPreload;  // seconds; 0: left as it is
  const char* aspect;
};

constexpr DiscValue kVcdValues[] = {
    {"b", "1150000"}, {"maxrate", "1150000"}, {"minrate", "1150000"}, {"bufsize", "327680"},
    {"ab", "224000"}, {"packetsize", "2324"}, {"muxrate", "1411200"},
};
constexpr DiscValue kSvcdValues[] = {
    {"b", "2040000", true},
    {"maxrate", "2516000"},
    {"minrate", "0"},
    {"bufsize", "1835008"},
    // The scan-offset flag of the codec flags is now an option of the MPEG-2
    // encoder itself.
    {"scan_offset", "1"},
    {"ab", "224000", true},
    {"packetsize", "2324"},
};
constexpr DiscValue kDvdValues[] = {
    {"b", "6000000", true}, {"maxrate", "9000000"}, {"minrate", "0"},        {"bufsize", "1835008"},
    {"ab", "448000", true}, {"packetsize", "2048"}, {"muxrate", "10080000"},
};

constexpr DiscTarget kDiscTargets[] = {
    {"vcd", "mpeg1video", "mp2", "vcd", &NormSettings::vcdSize, kVcdValues, 44100,
     DiscChannels::kStereo, 0.44f, "4:3"},
    {"svcd", "mpeg2video", "mp2", "svcd", &NormSettings::svcdSize, kSvcdValues, 44100,
     DiscChannels::kStereoWhenMono, 0.0f, "4:3"},
    {"dvd", "mpeg2video", "ac3", "dvd", &NormSettings::dvdSize, kDvdValues, 48000,
     DiscChannels::kStereoWhenMono, 0.0f, "16:9"},
};

int64_t DiscValueOf(const DiscTarget& disc, std::string_view name) {
  for (const DiscValue& value : disc.values) {
    if (name == value.name) return std::stoll(value.value);
  }
  return 0;
}

void ApplyDisc(OptionContext& context, const DiscTarget& disc, const NormSettings& settings) {
  OptionState& options = context.options;
  ApplyDiscBasics(context, disc.videoCodec, disc.audioCodec, disc.format, settings.*disc.size,
                  settings);
  for (const DiscValue& value : disc.values) {
    if (value.keepChosen && OptionWasSet(options, value.name)) continue;
    SetGenericOption(options, context.holders, value.name, value.value);
  }
  options.audioSampleRate = disc.sampleRate;
  if (disc.channels == DiscChannels::kStereo || options.audioChannels == 1) {
    options.audioChannels = 2;
  }
  if (disc.muxPreload > 0) options.muxPreload = disc.muxPreload;
  ApplyDiscAspect(context, disc.aspect);
}

// DV: a camera's tape format, not an MPEG disc.
void ApplyDv(OptionContext& context, const std::string& target, TvNorm norm,
             const NormSettings& settings) {
  OptionState& options = context.options;
  SetOutputFormat(options, context.log, "dv");
  SetFrameSize(options, settings.dvdSize);
  const bool pal = norm == TvNorm::Pal;
  SetPixelFormat(options, context.log, target == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
  SetFrameRate(options, settings.frameRate);
  options.audioSampleRate = 48000;
  options.audioChannels = 2;
}

void ApplyTargetSettings(OptionContext& context, const std::string& target, TvNorm norm) {
  const NormSettings settings = SettingsOf(norm);
  for (const DiscTarget& disc : kDiscTargets) {
    if (target == disc.name) return ApplyDisc(context, disc, settings);
  }
  if (target == "dv" || target == "dv50") return ApplyDv(context, target, norm, settings);
  throw FFMpegException("Unknown target type");
}

}  // namespace

std::optional<DiscVideoBitrates> DiscVideoBitratesOf(const std::string& target) {
  for (const DiscTarget& disc : kDiscTargets) {
    if (target == disc.name) {
      return DiscVideoBitrates{DiscValueOf(disc, "minrate"), DiscValueOf(disc, "maxrate")};
    }
  }
  return std::nullopt;
}

void ParseTarget(OptionContext& context, const std::string& value) {
  const std::string_view text = TrimBlanks(value);
  for (const char* norm : {"pal", "ntsc", "film"}) {
    const std::string prefix = std::string(norm) + "-";
    if (text.starts_with(prefix)) {
      ApplyTarget(context, std::string(text.substr(prefix.size())), norm, "ntsc");
      return;
    }
  }
  ApplyTarget(context, std::string(text), "auto", "ntsc");
}

void ApplyTarget(OptionContext& context, const std::string& target, const std::string& norm,
                 const std::string& fallbackNorm) {
  TvNorm decided = TvNorm::Pal;
  if (norm == "pal") {
    decided = TvNorm::Pal;
  } else if (norm == "ntsc") {
    decided = TvNorm::Ntsc;
  } else if (norm == "film") {
    decided = TvNorm::Film;
  } else {
    decided = DecideNorm(context, fallbackNorm);
    if (context.options.verbosity > 0) {
      context.log.Info(Format("Assuming %s for target.", decided == TvNorm::Pal ? "PAL" : "NTSC"));
    }
  }
  ApplyTargetSettings(context, target, decided);
}

}  // namespace ombrel::options
