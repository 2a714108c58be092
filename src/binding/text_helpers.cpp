#include "binding/text_helpers.h"

#include <system_error>

namespace ombrel {

void SplitHead(std::string& rest, const std::string& separator, bool removeFromRest,
               std::string& head) {
  const size_t position = separator.empty() ? std::string::npos : rest.find(separator);
  if (position == std::string::npos) {
    head = rest;
    if (removeFromRest) rest.clear();
    return;
  }
  head = rest.substr(0, position);
  if (removeFromRest) rest.erase(0, position + separator.size());
}

int64_t FileSizeByName(const std::filesystem::path& fileName) {
  std::error_code error;
  const auto status = std::filesystem::status(fileName, error);
  if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return -1;
  const auto size = std::filesystem::file_size(fileName, error);
  return error ? -1 : static_cast<int64_t>(size);
}

}  // namespace ombrel
