// Disc and tape targets: VCD, SVCD, DVD and DV in PAL, NTSC and film norms.
#include <cmath>
#include <optional>

#include "binding/text_format.h"
#include "engine/custom_ffmpeg.h"
#include "engine/option_values.h"

namespace ombrel {
namespace {

struct NormSettings {
  const char* frameRate;
  const char* vcdSize;
  const char* svcdSize;
  const char* dvdSize;  // also DV
  const char* gopSize;
};

// Film shares the NTSC picture sizes and group length and differs only in its rate, 24000/1001
// instead of 30000/1001.
NormSettings SettingsOf(TvNorm norm) {
  if (norm == TvNorm::Pal) return {"25", "352x288", "480x576", "720x576", "15"};
  const char* rate = norm == TvNorm::Ntsc ? "30000/1001" : "24000/1001";
  return {rate, "352x240", "480x480", "720x480", "18"};
}

// PAL for 25 frames per second, NTSC for 29.97 and 23.976; nothing else decides.
std::optional<TvNorm> NormOfRate(double framesPerSecond) {
  // Rounding to thousandths lets fractions match: 30000/1001 is 29.97003 and gives 29970,
  // 24000/1001 gives 23976. A plain 30 gives 30000 and matches no norm.
  const long millihertz = std::lround(framesPerSecond * 1000);
  if (millihertz == 25000) return TvNorm::Pal;
  if (millihertz == 29970 || millihertz == 23976) return TvNorm::Ntsc;
  return std::nullopt;
}

}  // namespace

// Splits an optional norm prefix from the target: "pal-dvd" applies "dvd" with PAL, while a bare
// "dvd" goes on as "auto" and leaves the norm to DecideNorm. The match is case-sensitive, so
// "PAL-dvd" stays whole and ends as an unknown target.
void TCustomFFmpeg::ParseTarget(const std::string& value) {
  const std::string text = TrimBlanks(value);
  for (const char* norm : {"pal", "ntsc", "film"}) {
    const std::string prefix = std::string(norm) + "-";
    if (text.starts_with(prefix)) {
      ApplyTarget(text.substr(prefix.size()), norm, "ntsc");
      return;
    }
  }
  ApplyTarget(text, "auto", "ntsc");
}

// Picks the norm from the first rate that NormOfRate recognises: the frame rate option, then the
// video decoders of the inputs in order, then the fallback. With the option at 30/1 and a decoder
// time base of 1/25, the option matches nothing and the decoder decides for PAL. Only inputs
// already in inputFiles_ count, so they have to be opened before an "auto" target is applied.
TvNorm TCustomFFmpeg::DecideNorm(const std::string& fallbackNorm) const {
  const AVRational rate = options_.frameRate;
  if (rate.den == 0) throw FFMpegException("frame_rate is invalid.");
  if (auto norm = NormOfRate(static_cast<double>(rate.num) / rate.den)) return *norm;
  for (const InputFile& input : inputFiles_) {
    for (const CodecContextPtr& decoder : input.decoders) {
      // Empty decoder slots are passed over, and a zero numerator must be caught here because it
      // is the divisor below.
      if (!decoder || decoder->codec_type != AVMEDIA_TYPE_VIDEO || decoder->time_base.num == 0) {
        continue;
      }
      const double ticksPerSecond =
          static_cast<double>(decoder->time_base.den) / decoder->time_base.num;
      if (auto norm = NormOfRate(ticksPerSecond)) return *norm;
    }
  }
  if (fallbackNorm == "film") return TvNorm::Film;
  if (fallbackNorm == "ntsc") return TvNorm::Ntsc;
  return TvNorm::Pal;
}

// An explicit norm is taken as it is; any other text, such as "auto", is worked out by DecideNorm,
// and only that guess is logged.
void TCustomFFmpeg::ApplyTarget(const std::string& target, const std::string& norm,
                                const std::string& fallbackNorm) {
  TvNorm decided = TvNorm::Pal;
  if (norm == "pal") {
    decided = TvNorm::Pal;
  } else if (norm == "ntsc") {
    decided = TvNorm::Ntsc;
  } else if (norm == "film") {
    decided = TvNorm::Film;
  } else {
    decided = DecideNorm(fallbackNorm);
    if (options_.verbosity > 0 && HasLogCallback()) {
      Log(1, Format("Assuming %s for target.", decided == TvNorm::Pal ? "PAL" : "NTSC"));
    }
  }
  ApplyTargetSettings(target, decided);
}

// Supplies an aspect ratio only when none is set yet, so an earlier choice by the user survives
// the target.
void TCustomFFmpeg::ApplyDiscAspect(const char* aspect) {
  if (options_.frameAspectRatio != 0) return;
  if (HasLogCallback()) Log(1, Format("Assuming %s for aspect ratio", aspect));
  SetAspect(aspect);
}

// Writes the target's settings over the current options, so options set before the target are
// replaced, except the aspect ratio and, for SVCD and DVD, a channel count other than one. Options
// set afterwards can still refine the preset. An unknown name throws before any option has
// changed.
void TCustomFFmpeg::ApplyTargetSettings(const std::string& target, TvNorm norm) {
  const NormSettings settings = SettingsOf(norm);
  // Only mono is raised to two channels; a count of 6, for example, stays 6. VCD and DV do not use
  // this and force stereo.
  const auto stereoWhenMono = [this] {
    if (options_.audioChannels == 1) options_.audioChannels = 2;
  };
  if (target == "vcd") {
    SetVideoCodec("mpeg1video");
    SetAudioCodec("mp2");
    SetOutputFormat("vcd");
    SetFrameSize(settings.vcdSize);
    SetFrameRate(settings.frameRate);
    SetGenericOption("gop", settings.gopSize);
    SetGenericOption("b", "1150000");
    SetGenericOption("maxrate", "1150000");
    // The same value as the target and maximum rates, which pins the video to a constant bit rate.
    SetGenericOption("minrate", "1150000");
    SetGenericOption("bufsize", "327680");
    SetGenericOption("ab", "224000");
    options_.audioSampleRate = 44100;
    options_.audioChannels = 2;
    SetGenericOption("packetsize", "2324");
    SetGenericOption("muxrate", "1411200");
    options_.muxPreload = 0.44f;
    ApplyDiscAspect("4:3");
  } else if (target == "svcd") {
    SetVideoCodec("mpeg2video");
    SetAudioCodec("mp2");
    SetOutputFormat("svcd");
    SetFrameSize(settings.svcdSize);
    SetFrameRate(settings.frameRate);
    SetGenericOption("gop", settings.gopSize);
    SetGenericOption("b", "2040000");
    SetGenericOption("maxrate", "2516000");
    SetGenericOption("minrate", "0");
    SetGenericOption("bufsize", "1835008");
    // The scan-offset flag of the codec flags is now an option of the
    // MPEG-2 encoder itself.
    SetGenericOption("scan_offset", "1");
    SetGenericOption("ab", "224000");
    options_.audioSampleRate = 44100;
    stereoWhenMono();
    SetGenericOption("packetsize", "2324");
    ApplyDiscAspect("4:3");
  } else if (target == "dvd") {
    SetVideoCodec("mpeg2video");
    SetAudioCodec("ac3");
    SetOutputFormat("dvd");
    SetFrameSize(settings.dvdSize);
    SetFrameRate(settings.frameRate);
    SetGenericOption("gop", settings.gopSize);
    SetGenericOption("b", "6000000");
    SetGenericOption("maxrate", "9000000");
    SetGenericOption("minrate", "0");
    SetGenericOption("bufsize", "1835008");
    SetGenericOption("ab", "448000");
    options_.audioSampleRate = 48000;
    stereoWhenMono();
    SetGenericOption("packetsize", "2048");
    SetGenericOption("muxrate", "10080000");
    ApplyDiscAspect("16:9");
  } else if (target == "dv" || target == "dv50") {
    // The DV targets set no codecs, bit rates or aspect ratio; those options keep what they held
    // before.
    SetOutputFormat("dv");
    SetFrameSize(settings.dvdSize);
    const bool pal = norm == TvNorm::Pal;
    // "dv50" takes 4:2:2 in every norm. Plain "dv" depends on the norm: 4:2:0 for PAL, 4:1:1 for
    // NTSC and film.
    SetPixelFormat(target == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
    SetFrameRate(settings.frameRate);
    options_.audioSampleRate = 48000;
    options_.audioChannels = 2;
  } else {
    throw FFMpegException("Unknown target type");
  }
}

}  // namespace ombrel
