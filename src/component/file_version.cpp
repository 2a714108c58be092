/*
 * Asks the file system for the size, then the modification time, through error codes; a failure of
 * either gives none.
 */
#include "component/file_version.h"

#include <chrono>
#include <system_error>

namespace ombrel {

std::optional<FileVersion> CurrentVersion(const std::filesystem::path& file) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  const std::filesystem::file_time_type modified = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  // The file clock's epoch differs between standard libraries; the system clock counts from 1970,
  // as modifiedNs needs.
  const auto since = std::chrono::file_clock::to_sys(modified).time_since_epoch();
  return FileVersion{file, size,
                     std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()};
}

}  // namespace ombrel
