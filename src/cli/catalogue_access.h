// The preset catalogue the command line works with: the user's settings, or
// the two files of --config-dir.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "presets/preset_catalogue.h"

namespace ombrel::cli {

// Without configDir the user's settings file is made from the delivered copy
// on first use. Raises UsageError when configDir is no folder and
// SettingsWriteError when the user's settings file cannot be made.
PresetCatalogue OpenCatalogue(const std::optional<std::filesystem::path>& configDir);

// --list-presets: "<number>\t<title>" per preset.
void ListPresets(const PresetCatalogue& catalogue, std::ostream& out);

}  // namespace ombrel::cli
