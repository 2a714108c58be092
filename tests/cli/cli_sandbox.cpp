#include "cli_sandbox.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "fixture_catalogue.h"
#include "test_clips.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

}  // namespace

CliSandbox::CliSandbox() {
  for (const fs::path& folder : {ConfigFolder(), SourceFolder(), HomeFolder()}) {
    fs::create_directories(folder);
  }
  for (const char* name : {"Kestrune.ini", "VideoFormat.dat"}) {
    fs::copy_file(fs::path(OMBREL_DATA_DIR) / name, ConfigFolder() / name);
  }
}

fs::path CliSandbox::AddSource(const char* fixture, const std::string& name) const {
  const fs::path target = SourceFolder() / (name.empty() ? std::string(fixture) : name);
  fs::copy_file(fixtures::FixturePath(fixture), target);
  return target;
}

fs::path CliSandbox::AddLongClip(const std::string& name) const {
  const fs::path clip = SourceFolder() / name;
  WriteLongClip(clip);
  return clip;
}

void CliSandbox::SetOption(const std::string& key, const std::string& value) const {
  std::string text = ReadText(SettingsFile());
  const std::string section = "[Options]\n";
  const auto position = text.find(section);
  text.insert(position == std::string::npos ? text.size() : position + section.size(),
              (position == std::string::npos ? section : "") + key + "=" + value + "\n");
  std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> CliSandbox::Arguments(const std::vector<std::string>& arguments) const {
  std::vector<std::string> all = {"--config-dir", ConfigFolder().string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

std::vector<std::string> CliSandbox::Environment() const {
  const std::string home = HomeFolder().string();
  std::vector<std::string> lines = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                    "XDG_STATE_HOME=" + home + "/.local/state",
                                    "XDG_CACHE_HOME=" + home + "/.cache"};
  lines.insert(lines.end(), environment_.begin(), environment_.end());
  return lines;
}

ProcessOutput CliSandbox::Run(const std::vector<std::string>& arguments) const {
  return Start(arguments)->Finish();
}

std::unique_ptr<ConvertProcess> CliSandbox::Start(const std::vector<std::string>& arguments,
                                                  OutputKind outputKind) const {
  return std::make_unique<ConvertProcess>(Arguments(arguments), Environment(), Root(), outputKind);
}

std::vector<fs::path> CliSandbox::FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

}  // namespace ombrel::testing
