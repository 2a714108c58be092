#include "engine/opening/input_naming.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace ombrel {

bool IsRealMediaVariableBitrate(const std::string& fileName) {
  std::string extension = std::filesystem::path(fileName).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension.starts_with(".rmvb");
}

}  // namespace ombrel
