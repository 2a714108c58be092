/*
 * Locates real media files in the cache folder and words the message for one that is absent. Both
 * the lookup and the message ask RealMediaFolder, which reads the environment anew on each call.
 */
#include "support/real_media.h"

#include <cstdlib>
#include <system_error>

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// A variable that is set and not empty, as the shell's ${NAME:-...} sees it.
std::optional<fs::path> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

}  // namespace

fs::path RealMediaFolder() {
  // This folder is used as it stands; "ombrel/real-media" is appended only to a cache folder.
  if (auto folder = Variable("OMBREL_REAL_MEDIA_DIR")) return *folder;
  std::optional<fs::path> cache = Variable("XDG_CACHE_HOME");
  if (!cache) {
    const std::optional<fs::path> home = Variable("HOME");
    // The empty path tells callers that there is no folder to look in.
    if (!home) return {};
    cache = *home / ".cache";
  }
  return *cache / "ombrel" / "real-media";
}

std::optional<fs::path> RealMediaPath(const RealMediaFile& file) {
  const fs::path folder = RealMediaFolder();
  if (folder.empty()) return std::nullopt;
  const fs::path path = folder / file.pathInPackage;
  std::error_code ignored;
  // With an error code, a path that cannot be examined counts as absent instead of throwing.
  if (!fs::is_regular_file(path, ignored)) return std::nullopt;
  return path;
}

std::string MissingRealMediaMessage(const RealMediaFile& file) {
  const fs::path folder = RealMediaFolder();
  return fs::path(file.pathInPackage).filename().string() + " is not in " +
         (folder.empty() ? std::string("the real media folder (no HOME)") : folder.string()) +
         ": it comes from the Debian package " + file.package +
         "; run scripts/fetch_real_media.sh to fetch it";
}

}  // namespace ombrel::testing
