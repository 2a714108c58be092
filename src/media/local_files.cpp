#include "media/local_files.h"

#include <cstring>
#include <system_error>

#include "binding/media_libraries.h"

namespace ombrel {

std::optional<std::filesystem::path> LocalFilePath(const std::string& mediaName) {
  const char* protocol = lav::avio_find_protocol_name(mediaName.c_str());
  if (protocol == nullptr || std::strcmp(protocol, "file") != 0) return std::nullopt;
  constexpr std::string_view kFileProtocol = "file:";
  std::string_view path = mediaName;
  if (path.starts_with(kFileProtocol)) path.remove_prefix(kFileProtocol.size());
  return std::filesystem::path(path);
}

bool OpenTheSameFile(const std::string& oneName, const std::string& otherName) {
  const auto one = LocalFilePath(oneName);
  const auto other = LocalFilePath(otherName);
  if (!one || !other) return false;
  std::error_code error;
  return std::filesystem::equivalent(*one, *other, error) && !error;
}

}  // namespace ombrel
