// Where the outputs go and which preset comes first, as the settings file
// keeps them in section Options: OutputFormat, OverwriteExistFile,
// RecentOutputFolder and ConvertToSamePath.
#pragma once

#include <filesystem>
#include <string>

#include "presets/value_lists.h"

namespace ombrel {

struct OutputFormatSettings {
  int OutputFormat = 0;                            // the preset selected last
  bool OverwriteExistFile = false;                 // stored 1: overwrite
  std::string RecentOutputFolder = kSameAsSource;  // the folder text saved last
  bool ConvertToSamePath = true;                   // stored 1: beside the input
};

// A missing file or key reads as the defaults above; OverwriteExistFile and
// ConvertToSamePath are on only when stored as 1.
OutputFormatSettings ReadOutputFormatSettings(const std::filesystem::path& settingsFile);

// RecentOutputFolder alone, as the file holds it now.
std::string ReadRecentOutputFolder(const std::filesystem::path& settingsFile);

// Writes the four keys; the rest of the file stays as it is. Raises
// SettingsWriteError when the file cannot be written (it then keeps its old
// contents).
void WriteOutputFormatSettings(const std::filesystem::path& settingsFile,
                               const OutputFormatSettings& settings);

}  // namespace ombrel
