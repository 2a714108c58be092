// An output written under a hidden name beside the file it is for, and
// locked while it is written: it appears under a final name only once it is
// put in place, complete; nothing else ever lies under an output's name. A
// partial file whose lock is free has lost its writer (killed, crashed): the
// next output made in that folder removes it.
#pragma once

#include <filesystem>

#include "media/unique_fd.h"

namespace ombrel {

class PartialFile {
 public:
  PartialFile() = default;
  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&& other) noexcept;
  // Removes a file that was not put in place.
  ~PartialFile();

  // Creates the partial file beside target, with target's permissions when
  // target exists, after removing the partial files of dead writers there;
  // false (errno set) when that is not possible.
  bool Create(const std::filesystem::path& target);
  const std::filesystem::path& Path() const { return path_; }
  bool Active() const { return !path_.empty(); }

  // Puts the file in place and returns the name it took: over the target
  // when replace, else under the target's name unless a file has it by now
  // (another run, another program), then under the next free name beside
  // it (NextFreeName). Raises FFMpegException, saying where the finished
  // file stays, when it cannot be put in place.
  std::filesystem::path PutInPlace(bool replace);

 private:
  void Remove();

  std::filesystem::path path_;
  std::filesystem::path target_;
  UniqueFd lock_;  // holds the lock that tells a live writer
};

// The name that follows name when it is taken: "clip_(new).mp4" gives
// "clip_(new_1).mp4", "clip_(new_1)_vcd_auto.mpg" gives
// "clip_(new_2)_vcd_auto.mpg", and a name without "_(new…)" gets
// "_(new_1)" before its extension.
std::filesystem::path NextFreeName(const std::filesystem::path& name);

// Removes the partial files in folder whose writers are gone.
void RemoveDeadPartialFiles(const std::filesystem::path& folder);

}  // namespace ombrel
