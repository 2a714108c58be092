#include "component/task_option_applying.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "binding/text_helpers.h"
#include "engine/custom_ffmpeg.h"

namespace ombrel {
namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1 Jan 1970 in days since 30 Dec 1899
constexpr int64_t kSecondsPerDay = 86400;

void ApplyGenericInt(TCustomFFmpeg& engine, const char* name, int value) {
  if (value > 0) engine.SetGenericIntOption(name, value);
}

void ApplyText(TCustomFFmpeg& engine, void (TCustomFFmpeg::*setter)(const std::string&),
               const std::string& value) {
  if (!value.empty()) (engine.*setter)(value);
}

void ApplyAudioFields(TCustomFFmpeg& engine, const TOutputOptions& o) {
  ApplyText(engine, &TCustomFFmpeg::SetAudioCodec, o.AudioCodec);
  if (o.DisableAudio) engine.SetOption("an", "");
  if (o.AudioVolume >= 0) engine.SetAudioVolume(o.AudioVolume);
  if (o.AudioChannels > 0) engine.SetAudioChannels(o.AudioChannels);
  if (o.AudioSampleRate > 0) engine.SetAudioSampleRate(o.AudioSampleRate);
  ApplyGenericInt(engine, "ab", o.AudioBitrate);
  ApplyGenericInt(engine, "abt", o.AudioBitrateTolerance);
  engine.SetOption("alang", o.AudioLanguage);
  engine.SetAudioSyncMethod(o.AudioSyncMethod);
  ApplyText(engine, &TCustomFFmpeg::SetAudioTag, o.AudioTag);
}

void ApplyPictureFields(TCustomFFmpeg& engine, const TOutputOptions& o) {
  ApplyText(engine, &TCustomFFmpeg::SetVideoCodec, o.VideoCodec);
  if (o.DisableVideo) engine.SetOption("vn", "");
  ApplyText(engine, &TCustomFFmpeg::SetFrameRate, o.FrameRate);
  ApplyText(engine, &TCustomFFmpeg::SetFrameSize, o.FrameSize);
  ApplyText(engine, &TCustomFFmpeg::SetAspect, o.FrameAspectRatio);
  // The setters leave negative sizes alone.
  engine.SetCropTop(o.CropTop);
  engine.SetCropBottom(o.CropBottom);
  engine.SetCropLeft(o.CropLeft);
  engine.SetCropRight(o.CropRight);
  engine.SetPadTop(o.PadTop);
  engine.SetPadBottom(o.PadBottom);
  engine.SetPadLeft(o.PadLeft);
  engine.SetPadRight(o.PadRight);
  engine.SetPadColor(PadColorRgb(o.PadColor));
}

void ApplyVideoRateFields(TCustomFFmpeg& engine, const TOutputOptions& o) {
  ApplyGenericInt(engine, "gop", o.GopSize);
  ApplyGenericInt(engine, "vb", o.VideoBitrate);
  ApplyGenericInt(engine, "maxrate", o.VideoMaxRate);
  ApplyGenericInt(engine, "minrate", o.VideoMinRate);
  ApplyGenericInt(engine, "bt", o.VideoBitrateTolerance);
  ApplyGenericInt(engine, "bufsize", o.VideoBufSize);
  engine.SetVideoSyncMethod(o.VideoSyncMethod);
  ApplyText(engine, &TCustomFFmpeg::SetVideoTag, o.VideoTag);
  ApplyText(engine, &TCustomFFmpeg::SetVideoFilters, o.VideoFilters);
}

void ApplyTimeAndMetadataFields(TCustomFFmpeg& engine, const TOutputOptions& o) {
  if (o.DisableSubtitle) engine.SetOption("sn", "");
  engine.SetOption("slang", o.SubtitleLanguage);
  engine.SetCopyTimestamps(o.CopyTimestamps);
  if (o.RecordingTime > 0) engine.SetRecordingTimeMs(o.RecordingTime);
  if (o.Timestamp >= 0)
    engine.SetRecordTimestampSeconds(TimestampSecondsFor(o.Timestamp, std::time(nullptr)));
  engine.SetYear(o.Year);
  engine.SetTrack(o.Track);
  ApplyText(engine, &TCustomFFmpeg::SetTitle, TextOf(o.Title));
  ApplyText(engine, &TCustomFFmpeg::SetAuthor, TextOf(o.Author));
  ApplyText(engine, &TCustomFFmpeg::SetCopyright, TextOf(o.Copyright));
  ApplyText(engine, &TCustomFFmpeg::SetComment, TextOf(o.Comment));
  ApplyText(engine, &TCustomFFmpeg::SetAlbum, TextOf(o.Album));
  ApplyText(engine, &TCustomFFmpeg::SetGenre, TextOf(o.Genre));
}

void ApplyTargetFields(TCustomFFmpeg& engine, const TOutputOptions& o) {
  static constexpr std::array<const char*, 3> kKinds = {"vcd", "svcd", "dvd"};
  if (o.TargetType < 1 || o.TargetType > 3) return;
  const char* norm = o.TargetNorm == 1 ? "pal" : o.TargetNorm == 2 ? "ntsc" : "auto";
  const char* fallback = o.TargetFrameRateNorm == 1 ? "pal" : "ntsc";
  engine.ApplyTarget(kKinds[o.TargetType - 1], norm, fallback);
}

// A whole number of milliseconds, or -1 when the text is not one.
int64_t ReadMilliseconds(std::string_view text) {
  text = TrimBlanks(text);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return -1;
  return value;
}

// Milliseconds to microseconds, held at the ends of the 64-bit range.
int64_t Microseconds(int64_t milliseconds) {
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000;
  if (milliseconds > kLimit) return std::numeric_limits<int64_t>::max();
  if (milliseconds < -kLimit) return std::numeric_limits<int64_t>::min();
  return milliseconds * 1000;
}

}  // namespace

void ApplyInputOptions(TCustomFFmpeg& engine, const TInputOptions& options) {
  engine.ParseOptionText(options.ExtOptions);
  engine.SetInputFormat(options.FileFormat);
  if (options.StartTime > 0) engine.SetStartTimeUs(int64_t{options.StartTime} * 1000);
  if (options.ProgramId >= 0) engine.SetProgramId(options.ProgramId);
}

void ApplyOutputOptions(TCustomFFmpeg& engine, const TOutputOptions& options) {
  engine.ParseOptionText(options.ExtOptions);
  engine.SetOutputFormat(options.FileFormat);
  ApplyGenericInt(engine, "packetsize", options.PacketSize);
  ApplyGenericInt(engine, "muxrate", options.MuxRate);
  if (options.MuxDelay > 0) engine.SetMuxMaxDelay(options.MuxDelay);
  if (options.MuxPreload > 0) engine.SetMuxPreload(options.MuxPreload);
  ApplyAudioFields(engine, options);
  ApplyPictureFields(engine, options);
  ApplyVideoRateFields(engine, options);
  ApplyTimeAndMetadataFields(engine, options);
  ApplyTargetFields(engine, options);
}

int64_t TimestampSeconds(double localDays) {
  const double localSeconds = std::round((localDays - kUnixEpochDays) * kSecondsPerDay);
  const std::time_t asIfUtc = static_cast<std::time_t>(localSeconds);
  std::tm fields{};
  gmtime_r(&asIfUtc, &fields);
  fields.tm_isdst = -1;  // the zone's rules at that date decide
  return static_cast<int64_t>(std::mktime(&fields));
}

int64_t TimestampSecondsFor(double timestamp, std::time_t now) {
  return timestamp > 0 ? TimestampSeconds(timestamp) : static_cast<int64_t>(now);
}

int PadColorRgb(TColor color) {
  // The desktop's standard colours by index, for the values that name one.
  static constexpr std::array<TColor, 31> kDesktopColors = {
      0xC8D0D4, 0x985800, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
      0x808080, 0x808080, 0x000000, 0x000000, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
      0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xFF9933, 0xF0F0F0};
  if ((color & 0xFF000000u) == 0xFF000000u) {
    const uint32_t index = color & 0xFFu;
    color = index < kDesktopColors.size() ? kDesktopColors[index] : 0;
  }
  return static_cast<int>(color & 0xFFFFFFu);
}

std::vector<HookTimeRange> ParseHookRanges(const std::string& text) {
  std::vector<HookTimeRange> ranges;
  std::string rest(TrimBlanks(text));
  while (!rest.empty()) {
    std::string item;
    SplitHead(rest, ",", true, item);
    const std::string_view trimmed = TrimBlanks(item);
    const size_t dash = trimmed.find('-');
    if (dash == std::string_view::npos) continue;  // no end: dropped
    const int64_t start = Microseconds(ReadMilliseconds(trimmed.substr(0, dash)));
    const int64_t end = Microseconds(ReadMilliseconds(trimmed.substr(dash + 1)));
    if (end >= start && end >= 0) ranges.push_back({start, end});
  }
  return ranges;
}

}  // namespace ombrel
