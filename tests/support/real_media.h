// Real media files shipped inside Debian packages, which
// scripts/fetch_real_media.sh downloads and unpacks (never installs) into a
// cache folder outside the repository: $OMBREL_REAL_MEDIA_DIR, else
// $XDG_CACHE_HOME/ombrel/real-media, else ~/.cache/ombrel/real-media.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ombrel::testing {

// One file of a package, by its path inside the package ("usr/share/...").
struct RealMediaFile {
  const char* package;
  std::string pathInPackage;
};

// The folder the packages are unpacked into, chosen as the script chooses
// it; empty when neither variable nor a home folder is set.
std::filesystem::path RealMediaFolder();

// Where the file lies once its package is unpacked; none while it is not.
std::optional<std::filesystem::path> RealMediaPath(const RealMediaFile& file);

// What a test that lacks the file says when it skips.
std::string MissingRealMediaMessage(const RealMediaFile& file);

}  // namespace ombrel::testing
