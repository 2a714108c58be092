// A folder under the system's temporary folder, removed with its contents.
#pragma once

#include <filesystem>
#include <string>

namespace ombrel::testing {

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Writes text into a file of the folder and returns its path.
  std::filesystem::path WriteFile(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

}  // namespace ombrel::testing
