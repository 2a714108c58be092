// Whether anything has a name: a file, a folder, a pipe, or a link even when
// it points nowhere. Never raises.
#pragma once

#include <filesystem>
#include <system_error>

namespace ombrel {

inline bool PathExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace ombrel
