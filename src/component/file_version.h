// A file as it is at one moment: its size and time. A file whose size or
// time changed is another version of it.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace ombrel {

struct FileVersion {
  std::filesystem::path path;
  uintmax_t size = 0;
  int64_t modifiedNs = 0;  // nanoseconds since 1970

  auto operator<=>(const FileVersion&) const = default;
};

// The file as it is now; none when it cannot be read.
std::optional<FileVersion> CurrentVersion(const std::filesystem::path& file);

}  // namespace ombrel
