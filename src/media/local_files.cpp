/*
 * Asks the library which protocol a name selects and builds on the answer. A relative name gets
 * "./" in front only when the library would open something other than the file spelled that way;
 * an output may not exist yet, so its folder counts as evidence too.
 */
#include "media/local_files.h"

#include <cstring>
#include <system_error>

#include "binding/media_libraries.h"
#include "binding/path_exists.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Whether the libraries open the name as the local file of that very name.
bool OpensAsItself(const std::string& name) {
  const auto path = LocalFilePath(name);
  // For "file:a.mp4" the path is "a.mp4", which differs from the name, so the answer is false.
  return path && path->native() == name;
}

// A relative name behind "./" goes through the file protocol untouched (an
// absolute one always does).
std::string AsLocalFile(const std::string& name) {
  return fs::path(name).is_absolute() ? name : "./" + name;
}

}  // namespace

std::optional<fs::path> LocalFilePath(const std::string& mediaName) {
  const char* protocol = lav::avio_find_protocol_name(mediaName.c_str());
  if (protocol == nullptr || std::strcmp(protocol, "file") != 0) return std::nullopt;
  constexpr std::string_view kFileProtocol = "file:";
  std::string_view path = mediaName;
  if (path.starts_with(kFileProtocol)) path.remove_prefix(kFileProtocol.size());
  return fs::path(path);
}

bool OpenTheSameFile(const std::string& oneName, const std::string& otherName) {
  const auto one = LocalFilePath(oneName);
  const auto other = LocalFilePath(otherName);
  if (!one || !other) return false;
  std::error_code error;
  // A missing file makes equivalent report an error, which counts as not the same.
  return fs::equivalent(*one, *other, error) && !error;
}

std::string LocalInputName(const std::string& name) {
  if (name.empty() || OpensAsItself(name) || !PathExists(name)) return name;
  return AsLocalFile(name);
}

std::string LocalOutputName(const std::string& name) {
  if (name.empty() || OpensAsItself(name)) return name;
  // For "file:dir/a.mp4" this is "file:dir"; if that folder exists, the result is
  // "./file:dir/a.mp4".
  const fs::path folder = fs::path(name).parent_path();
  std::error_code error;
  if (PathExists(name) || (!folder.empty() && fs::is_directory(folder, error))) {
    return AsLocalFile(name);
  }
  return name;
}

}  // namespace ombrel
