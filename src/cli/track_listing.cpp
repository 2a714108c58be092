/*
 * Renders one SourceListing either as lines of words or as a JSON event. The two differ over
 * unknown values: the plain lines drop them, while the event writes null, so that the keys of a
 * track object do not vary. Unknown is an empty text, a negative duration, size or cue count, or a
 * width, height, channel count or rate that is not above zero.
 */
#include "cli/track_listing.h"

#include <optional>
#include <utility>

#include "cli/display_text.h"

namespace ombrel::cli {
namespace {

// Shared by both forms, so they round a frame rate alike.
constexpr int kRateDecimals = 3;

const char* SubtitleFormName(ProbeSubtitleForm form) {
  switch (form) {
    case ProbeSubtitleForm::kText: return "text";
    case ProbeSubtitleForm::kPicture: return "picture";
    case ProbeSubtitleForm::kUnknown: break;
  }
  // No word for the form: callers test for null and leave the part out or write a JSON null.
  return nullptr;
}

std::optional<double> FrameRate(const ProbeTrack& track) {
  // Asking for a denominator above zero also rules out a division by zero.
  if (track.frameRateNum <= 0 || track.frameRateDen <= 0) return std::nullopt;
  // The cast has to come before the division: 30000 / 1001 in whole numbers would give 29.
  return static_cast<double>(track.frameRateNum) / track.frameRateDen;
}

// 25 as "25", 30000/1001 as "29.97".
std::string RateText(double rate) {
  // The zeros go first, then a point left bare: "29.970" becomes "29.97" and "25.000" becomes
  // "25". The point stops the loop, so "100.000" keeps the zeros of its 100.
  std::string text = DecimalText(rate, kRateDecimals);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// The parts of a line, joined by commas after its head.
class PartList {
 public:
  explicit PartList(std::string head) : line_(std::move(head)) {}

  void Add(const std::string& part) {
    if (part.empty()) return;
    // The colon waits for the first part that is not empty, so a head without parts stands alone.
    line_ += (empty_ ? ": " : ", ") + part;
    empty_ = false;
  }
  const std::string& Line() const { return line_; }

 private:
  std::string line_;
  bool empty_ = true;
};

std::string Counted(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What only pictures, sound or subtitles have.
void AddKindParts(const ProbeTrack& track, PartList& parts) {
  // The size does not depend on the kind: any track that has both measures shows them.
  if (track.width > 0 && track.height > 0) {
    parts.Add(std::to_string(track.width) + "x" + std::to_string(track.height));
  }
  // A rate held by a track of another kind, such as a cover picture, is not shown; TrackObject
  // keeps the same rule.
  if (track.kind == ProbeTrackKind::kVideo) {
    if (const std::optional<double> rate = FrameRate(track)) parts.Add(RateText(*rate) + " fps");
  }
  parts.Add(track.channelLayout);
  if (track.channels > 0) parts.Add(Counted(track.channels, "channel", "channels"));
  if (track.sampleRate > 0) parts.Add(std::to_string(track.sampleRate) + " Hz");
  if (const char* form = SubtitleFormName(track.subtitleForm)) parts.Add(form);
}

std::string TrackLine(const ProbeTrack& track) {
  PartList parts("  #" + std::to_string(track.index) + " " + TrackKindName(track.kind));
  parts.Add(track.codec);
  AddKindParts(track, parts);
  parts.Add(track.language);
  if (!track.title.empty()) parts.Add("\"" + OneLine(track.title) + "\"");
  if (track.isDefault) parts.Add("default");
  if (track.forced) parts.Add("forced");
  // Zero is a known count and is shown as "0 cues"; only a negative one is left out.
  if (track.cueCount >= 0) parts.Add(Counted(track.cueCount, "cue", "cues"));
  return parts.Line();
}

std::string FileLine(const SourceListing& listing) {
  PartList parts(listing.file);
  if (listing.durationMs >= 0) parts.Add(ClockText(listing.durationMs));
  if (listing.size >= 0) parts.Add(SizeText(listing.size));
  parts.Add(Counted(static_cast<int64_t>(listing.tracks.size()), "track", "tracks"));
  return parts.Line();
}

JsonLine& TextOrNull(JsonLine& line, std::string_view key, const std::string& text) {
  return text.empty() ? line.Null(key) : line.Text(key, text);
}

// Here zero is a real value, as for an empty file; PositiveOrNull below treats it as unknown.
JsonLine& CountOrNull(JsonLine& line, std::string_view key, int64_t count) {
  return count >= 0 ? line.Integer(key, count) : line.Null(key);
}

JsonLine& PositiveOrNull(JsonLine& line, std::string_view key, int64_t value) {
  return value > 0 ? line.Integer(key, value) : line.Null(key);
}

JsonLine TrackObject(const ProbeTrack& track, InvalidBytes invalid) {
  JsonLine object(invalid);
  object.Integer("index", track.index)
      .Text("kind", TrackKindName(track.kind))
      .Text("codec", track.codec);
  TextOrNull(object, "language", track.language);
  TextOrNull(object, "title", track.title);
  object.Boolean("default", track.isDefault).Boolean("forced", track.forced);
  PositiveOrNull(object, "width", track.width);
  PositiveOrNull(object, "height", track.height);
  object.Number("frame_rate",
                track.kind == ProbeTrackKind::kVideo ? FrameRate(track) : std::nullopt,
                kRateDecimals);
  PositiveOrNull(object, "channels", track.channels);
  TextOrNull(object, "channel_layout", track.channelLayout);
  PositiveOrNull(object, "sample_rate", track.sampleRate);
  if (const char* form = SubtitleFormName(track.subtitleForm)) {
    object.Text("subtitle_form", form);
  } else {
    // Null is written rather than skipping the key, so a reader finds it on video and audio tracks
    // too.
    object.Null("subtitle_form");
  }
  return CountOrNull(object, "cues", track.cueCount);
}

}  // namespace

const char* TrackKindName(ProbeTrackKind kind) {
  switch (kind) {
    case ProbeTrackKind::kVideo: return "video";
    case ProbeTrackKind::kAudio: return "audio";
    case ProbeTrackKind::kSubtitle: return "subtitle";
    case ProbeTrackKind::kCoverPicture: return "cover";
    case ProbeTrackKind::kAttachment: return "attachment";
    // kData shares the last return with any value outside the list, so the result is never null.
    case ProbeTrackKind::kData: break;
  }
  return "data";
}

// listing.error plays no part here; only InfoEvent carries it.
std::vector<std::string> PlainListing(const SourceListing& listing) {
  std::vector<std::string> lines = {FileLine(listing)};
  for (const ProbeTrack& track : listing.tracks) lines.push_back(TrackLine(track));
  return lines;
}

// A file that could not be read gets the same keys: its error text, null for a duration and size
// left at -1, and no track objects when the list is empty.
JsonLine InfoEvent(const SourceListing& listing, InvalidBytes invalid) {
  JsonLine event(invalid);
  event.Text("event", "info").Text("file", listing.file);
  TextOrNull(event, "error", listing.error);
  CountOrNull(event, "duration_ms", listing.durationMs);
  CountOrNull(event, "size", listing.size);
  std::vector<JsonLine> tracks;
  tracks.reserve(listing.tracks.size());
  // Each track object gets the same rule for invalid bytes as the event around it.
  for (const ProbeTrack& track : listing.tracks) tracks.push_back(TrackObject(track, invalid));
  return event.Objects("tracks", tracks);
}

}  // namespace ombrel::cli
