// Raised when the settings file cannot be written; the file keeps what it
// held before.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace ombrel {

class SettingsWriteError : public std::runtime_error {
 public:
  SettingsWriteError(const std::filesystem::path& file, const std::string& reason)
      : std::runtime_error("Cannot write the settings file " + file.string() + ": " + reason) {}
};

}  // namespace ombrel
