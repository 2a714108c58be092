// What each stream of a file carries, packet for packet, and the file's
// chapters: for checking that a copy kept everything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

namespace ombrel::testing {

struct StreamContents {
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  std::string codecName;  // "h264", "subrip", "ttf"
  std::string language;   // empty: none
  bool isDefault = false;
  bool isForced = false;
  bool isCover = false;  // an attached picture, its one packet the picture
  int packetCount = 0;
  int64_t packetBytes = 0;
  uint64_t packetChecksum = 0;  // over every byte of every packet, in order
  // An attached file: its name and bytes.
  std::string fileName;
  std::string attachedBytes;
};

struct ChapterFacts {
  double startSeconds = 0.0;
  double endSeconds = 0.0;
  std::string title;
};

// Reads every packet of the file; throws MediaError when it cannot.
std::vector<StreamContents> ReadStreamContents(const std::filesystem::path& file);
std::vector<ChapterFacts> ReadChapters(const std::filesystem::path& file);

}  // namespace ombrel::testing
