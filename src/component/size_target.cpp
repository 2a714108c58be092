/*
 * Turns a wanted file size into a video bit rate and sets it on an engine. The constructor reads
 * the opened first input, cuts its length down to the part to convert and works out what the sound
 * leaves for the pictures; a target that can't be met raises its exception there. Unless the
 * encoder keeps no statistics, the plan also owns a statistics folder, and whether that pointer is
 * set decides between one pass and two. With two passes, MakeStatisticsFolder has to run before
 * the first, and ApplyTo is called on the engine of each.
 */
#include "component/size_target.h"

#include <cmath>
#include <cstdio>

#include "binding/media_libraries.h"
#include "component/first_sound_stream.h"
#include "engine/custom_ffmpeg.h"
#include "engine/opening/input_file.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace {

// Messages give sizes in decimal megabytes: 700000000 bytes read as "700 MB".
constexpr int64_t kBytesPerMegabyte = 1000 * 1000;
// What the sound is counted at when neither the record nor the source says.
constexpr int64_t kAssumedAudioBitrate = 128000;

// The encoders whose wrappers in the bound libraries keep no statistics
// between passes: one pass at the worked-out rate.
bool KeepsNoStatistics(const std::string& codec) {
  return codec == "libx265" || codec == "libsvtav1";
}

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

}  // namespace

int64_t SizeTargetVideoBitrate(int64_t targetBytes, double seconds, int64_t audioBitrate) {
  // For 100000000 bytes, 600 s and sound at 128000: 98500000 less 16384 is 98483616 bytes, or
  // 787868928 bits; over 600 s that is about 1313114 bits/s, and without the sound 1185114. The
  // caller must pass more than zero seconds, as OutputSeconds makes sure.
  const double aimBits = (kSizeTargetAim * static_cast<double>(targetBytes) - kContainerBytes) * 8;
  const double videoBitrate = aimBits / seconds - static_cast<double>(audioBitrate);
  // A target too small even for the sound gives a negative rate, which ends here as well.
  if (videoBitrate < kLeastVideoBitrate) {
    throw FFMpegException("A size target of " + MegabytesText(targetBytes) + " is too small for " +
                          LengthText(seconds) +
                          " of this file: choose a larger size or convert a shorter part");
  }
  return static_cast<int64_t>(videoBitrate);
}

SizeTargetPlan::SizeTargetPlan(const TCustomFFmpeg& engine, const TInputOptions& input,
                               const TOutputOptions& output) {
  if (output.DisableVideo || output.VideoCodec == "copy") {
    throw FFMpegException("A size target needs pictures that are encoded, not copied or left out");
  }
  if (engine.InputFileCount() == 0) throw FFMpegException("Must supply at least one input file");
  const AVFormatContext& source = *engine.Input(0).context;
  seconds_ = OutputSeconds(source, input, output);
  videoBitrate_ = SizeTargetVideoBitrate(output.TargetSize, seconds_, AudioBitrate(source, output));
  if (!KeepsNoStatistics(output.VideoCodec)) {
    statistics_ = std::make_unique<PassStatisticsFolder>();
  }
}

void SizeTargetPlan::MakeStatisticsFolder() const {
  if (statistics_) statistics_->Make();
}

void SizeTargetPlan::ApplyTo(TCustomFFmpeg& engine, int pass) const {
  engine.SetGenericOption("vb", std::to_string(videoBitrate_));
  if (!TwoPasses()) return;
  engine.SetOption("pass", std::to_string(pass));
  // Both passes get the same paths, so the second finds what the first wrote.
  engine.SetOption("passlogfile", (statistics_->Path() / "pass").string());
  // x264 keeps its statistics in a file of its own naming.
  engine.SetGenericOption("stats", (statistics_->Path() / "x264.log").string());
}

}  // namespace ombrel
