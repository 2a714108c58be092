#include "engine/options/targets.h"

#include <cmath>
#include <optional>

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

void ApplyTargetSettings(OptionContext& context, const std::string& target, TvNorm norm) {
  OptionState& options = context.options;
  const NormSettings settings = SettingsOf(norm);
  const auto generic = [&context](const char* name, const char* value) {
    SetGenericOption(context.options, context.holders, name, value);
  };
  // The disc's rate, unless one was chosen: SVCD and DVD players take any
  // rate up to their maximum (a VCD's rates are fixed).
  const auto unlessChosen = [&](const char* name, const char* value) {
    if (!OptionWasSet(options, name)) generic(name, value);
  };
  const auto stereoWhenMono = [&options] {
    if (options.audioChannels == 1) options.audioChannels = 2;
  };
  if (target == "vcd") {
    ApplyDiscBasics(context, "mpeg1video", "mp2", "vcd", settings.vcdSize, settings);
    generic("b", "1150000");
    generic("maxrate", "1150000");
    generic("minrate", "1150000");
    generic("bufsize", "327680");
    generic("ab", "224000");
    options.audioSampleRate = 44100;
    options.audioChannels = 2;
    generic("packetsize", "2324");
    generic("muxrate", "1411200");
    options.muxPreload = 0.44f;
    ApplyDiscAspect(context, "4:3");
  } else if (target == "svcd") {
    ApplyDiscBasics(context, "mpeg2video", "mp2", "svcd", settings.svcdSize, settings);
    unlessChosen("b", "2040000");
    generic("maxrate", "2516000");
    generic("minrate", "0");
    generic("bufsize", "1835008");
    // The scan-offset flag of the codec flags is now an option of the
    // MPEG-2 encoder itself.
    generic("scan_offset", "1");
    unlessChosen("ab", "224000");
    options.audioSampleRate = 44100;
    stereoWhenMono();
    generic("packetsize", "2324");
    ApplyDiscAspect(context, "4:3");
  } else if (target == "dvd") {
    ApplyDiscBasics(context, "mpeg2video", "ac3", "dvd", settings.dvdSize, settings);
    unlessChosen("b", "6000000");
    generic("maxrate", "9000000");
    generic("minrate", "0");
    generic("bufsize", "1835008");
    unlessChosen("ab", "448000");
    options.audioSampleRate = 48000;
    stereoWhenMono();
    generic("packetsize", "2048");
    generic("muxrate", "10080000");
    ApplyDiscAspect(context, "16:9");
  } else if (target == "dv" || target == "dv50") {
    SetOutputFormat(options, context.log, "dv");
    SetFrameSize(options, settings.dvdSize);
    const bool pal = norm == TvNorm::Pal;
    SetPixelFormat(options, context.log,
                   target == "dv50" ? "yuv422p"
                   : pal            ? "yuv420p"
                                    : "yuv411p");
    SetFrameRate(options, settings.frameRate);
    options.audioSampleRate = 48000;
    options.audioChannels = 2;
  } else {
    throw FFMpegException("Unknown target type");
  }
}

}  // namespace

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
