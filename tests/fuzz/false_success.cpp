/*
 * Weighs what a decoder got from a source against what it got from the conversion's output, and
 * puts a shortfall into words. FalseSuccess handles the opening failure first, then sends pictures
 * and sound through KindLost; DroppedPictures is a separate question, about streams instead of
 * decoded length. An empty optional means there is nothing to object to, and both entry points
 * return at most one reason.
 */
#include "false_success.h"

#include <array>
#include <cstdio>

namespace ombrel::fuzz {
namespace {

// The output keeps at least this part of the source's content...
constexpr double kLeastKeptPart = 0.5;
// ...unless it misses no more than this.
constexpr double kToleratedLossSeconds = 1.0;

const char* KindName(ContentKind kind) {
  return kind == ContentKind::kPictures ? "pictures" : "sound";
}

std::string Seconds(double seconds) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.2f s", seconds);
  return text.data();
}

std::optional<std::string> KindLost(const DecodableContent& source, const DecodableContent& output,
                                    ContentKind kind) {
  // A conversion keeps one stream of a kind, of its own choice: whichever it
  // took, the output holds at least what the poorest one decodes.
  const DecodableStream* had = source.Poorest(kind);
  if (had == nullptr) return std::nullopt;
  const DecodableStream* kept = output.Richest(kind);
  const std::string sourceText = "the source decodes " + std::to_string(had->frames) + " " +
                                 KindName(kind) + " frames (" + Seconds(had->contentSeconds) + ")";
  // This comes before the tolerance below, so a source clip of 0.4 s is still reported when the
  // output has no frame of that kind.
  if (kept == nullptr) return std::string("no ") + KindName(kind) + " in the output; " + sourceText;
  const double lost = had->contentSeconds - kept->contentSeconds;
  // Either condition clears the output. With 10 s in the source, 5 s passes and 4.9 s does not;
  // with 1.5 s, 0.6 s is under half, but the 0.9 s lost is tolerated.
  if (kept->contentSeconds >= kLeastKeptPart * had->contentSeconds ||
      lost <= kToleratedLossSeconds) {
    return std::nullopt;
  }
  return std::string("the output's ") + KindName(kind) + " last " + Seconds(kept->contentSeconds) +
         " (" + std::to_string(kept->frames) + " frames); " + sourceText;
}

const DecodableStream* FirstPictureStream(const DecodableContent& content) {
  for (const DecodableStream& stream : content.streams) {
    if (stream.kind == ContentKind::kPictures) return &stream;
  }
  return nullptr;
}

bool HoldsCopyOf(const DecodableContent& output, const DecodableStream& sourceStream) {
  for (const DecodableStream& stream : output.streams) {
    if (stream.kind == sourceStream.kind && stream.codecName == sourceStream.codecName) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> DroppedPictures(const DecodableContent& source,
                                           const DecodableContent& output) {
  const DecodableStream* pictures = FirstPictureStream(source);
  // A stream of the same kind and codec name counts as a copy, even if no frame of it decodes.
  if (pictures == nullptr || output.Richest(ContentKind::kPictures) != nullptr ||
      HoldsCopyOf(output, *pictures)) {
    return std::nullopt;
  }
  return "no pictures in the output; the source's picture stream " +
         std::to_string(pictures->index) + " (" + pictures->codecName + ") decodes " +
         std::to_string(pictures->frames) + " frames";
}

std::optional<std::string> FalseSuccess(const DecodableContent& source,
                                        const DecodableContent& output, bool keepsPictures) {
  if (!output.opened) return "the output cannot be opened: " + output.error;
  if (keepsPictures) {
    // A picture loss hides a sound loss, as the first reason found is returned.
    if (auto lost = KindLost(source, output, ContentKind::kPictures)) return lost;
  }
  return KindLost(source, output, ContentKind::kSound);
}

}  // namespace ombrel::fuzz
