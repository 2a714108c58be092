// A media file's packets copied into another file (its container chosen
// by its name), changed on the way as a damaged or oddly written file is:
// pictures or sound that no decoder can read, the sound stored before the
// pictures, pictures or sound that stop early. The media libraries must be bound.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ombrel::testing {

struct RemuxChanges {
  // Every byte of every packet of this kind overwritten (0xAA), from
  // spoilFromSeconds until spoilUntilSeconds.
  enum class Spoiled { kNothing, kPictures, kSound } spoiled = Spoiled::kNothing;
  double spoilFromSeconds = 0;
  double spoilUntilSeconds = 1e9;
  // Every sound packet written before the first picture, in a file that
  // keeps packets in the order written (AVI).
  bool soundFirst = false;
  // Packets of each kind from this time on left out.
  double picturesUntilSeconds = 1e9;
  double soundUntilSeconds = 1e9;
  // Global tags of the copy, key and value (the source's are not copied).
  std::vector<std::pair<std::string, std::string>> tags;
};

// Throws MediaError.
void WriteRemuxed(const std::filesystem::path& source, const std::filesystem::path& target,
                  const RemuxChanges& changes);

}  // namespace ombrel::testing
