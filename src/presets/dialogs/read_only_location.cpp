/*
 * Answers whether a path lies on a file system that takes no files, judged by the file system's
 * type and mount flags. IsOnReadOnlyMedium runs the replacement check if one is set, otherwise the
 * real one. The real one asks about an existing folder, because statfs and statvfs fail on a path
 * that does not exist yet. A query that fails answers false.
 */
#include "presets/dialogs/read_only_location.h"

#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <utility>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr long kIso9660Magic = 0x9660;
constexpr long kUdfMagic = 0x15013346;

ReadOnlyMediumCheck& ReplacedCheck() {
  static ReadOnlyMediumCheck check;
  return check;
}

// The path itself when it exists, else its nearest existing parent; empty
// when not even the root exists.
fs::path NearestExisting(const fs::path& path) {
  std::error_code error;
  fs::path candidate = fs::absolute(path, error);
  if (error) return {};
  while (!fs::exists(candidate, error)) {
    // The root is its own parent, so without this test the loop would never end. With only
    // /mnt/disc present, /mnt/disc/new/out.avi takes two steps up and ends at /mnt/disc.
    if (!candidate.has_relative_path()) return {};
    candidate = candidate.parent_path();
  }
  return candidate;
}

bool RealCheck(const fs::path& path) {
  if (path.empty()) return false;
  const fs::path existing = NearestExisting(path);
  if (existing.empty()) return false;
  struct statfs fileSystem {};
  struct statvfs mount {};
  if (::statfs(existing.c_str(), &fileSystem) != 0) return false;
  if (::statvfs(existing.c_str(), &mount) != 0) return false;
  return IsReadOnlyFileSystem(static_cast<long>(fileSystem.f_type), mount.f_flag);
}

}  // namespace

bool IsReadOnlyFileSystem(long fileSystemType, unsigned long mountFlags) {
  return fileSystemType == kIso9660Magic || fileSystemType == kUdfMagic ||
         (mountFlags & ST_RDONLY) != 0;
}

bool IsOnReadOnlyMedium(const fs::path& path) {
  if (const ReadOnlyMediumCheck& check = ReplacedCheck()) return check(path);
  return RealCheck(path);
}

void SetReadOnlyMediumCheck(ReadOnlyMediumCheck check) { ReplacedCheck() = std::move(check); }

}  // namespace ombrel
