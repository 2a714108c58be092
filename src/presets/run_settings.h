// How a run converts, as the settings file keeps it in section Options:
// "FilesAtOnce", how many files convert at the same time.
#pragma once

#include <filesystem>

namespace ombrel {

struct RunSettings {
  int FilesAtOnce = 1;  // 1 to MaxFilesAtOnce()

  bool operator==(const RunSettings&) const = default;
};

// The most files that convert at the same time: the number of processor
// cores (at least 1).
int MaxFilesAtOnce();

// A missing or damaged file or key reads as 1; a number outside 1 to
// MaxFilesAtOnce() as the nearest of those.
RunSettings ReadRunSettings(const std::filesystem::path& settingsFile);

// Writes the key; the rest of the file stays as it is. Raises
// SettingsWriteError when the file cannot be written.
void WriteRunSettings(const std::filesystem::path& settingsFile, const RunSettings& settings);

}  // namespace ombrel
