// What a file really holds for a viewer: each picture and sound stream
// decoded as far as the file can be read, and how long its frames last.
// Damage ends the reading where any reader stops (the first read error),
// never this program; a deadline bounds the whole of it, so a decoder that
// would spin on a damaged file gives up with what it has.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ombrel::fuzz {

enum class ContentKind { kPictures, kSound };

struct DecodableStream {
  ContentKind kind = ContentKind::kPictures;
  int index = 0;          // in the file
  std::string codecName;  // "h264", "aac"
  int frames = 0;         // frames its decoder gave out
  // How long those frames last, whatever their timestamps say: for sound its
  // samples at their rate; for pictures their count times their typical
  // (median) duration, so that a few damaged durations change little.
  double contentSeconds = 0.0;
};

struct DecodableContent {
  bool opened = false;
  std::string error;                     // why the file could not be opened
  bool finished = false;                 // the end, or a read error, came before the deadline
  std::vector<DecodableStream> streams;  // those whose decoder could be opened

  // The stream of kind whose frames last longest; nullptr when no stream of
  // kind gave a frame.
  const DecodableStream* Richest(ContentKind kind) const;
  // The stream of kind that gave frames whose frames last shortest; nullptr
  // when no stream of kind gave a frame.
  const DecodableStream* Poorest(ContentKind kind) const;
};

// Decodes every picture stream (a cover picture is none) and every sound
// stream of file, single-threaded, until its end, a read error or deadline.
DecodableContent ReadDecodableContent(const std::filesystem::path& file,
                                      std::chrono::steady_clock::time_point deadline);

}  // namespace ombrel::fuzz
