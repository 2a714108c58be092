// The preset a conversion uses, with the overrides it lets through: a
// preset that fixes its values (Edit 0) keeps its frame size, frame rate and
// sound values; its video bit rate stays changeable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "presets/preset_catalogue.h"
#include "presets/task_option_builder.h"
#include "presets/video_formats.h"

namespace ombrel::cli {

struct PresetPlan {
  int number = 0;
  std::string title;
  TVideoFormats preset;   // as the settings file stores it
  TVideoFormats factory;  // its factory values
  PresetValues overrides;
  // One line per override the preset does not take.
  std::vector<std::string> warnings;
};

// The preset the settings file's [Options] OutputFormat names; 0 when the
// key is missing or no integer.
int DefaultPresetNumber(const std::filesystem::path& settingsFile);

// Preset number (else the default one) of the catalogue with the checked
// overrides. Raises UsageError when the catalogue has no such preset.
PresetPlan ChoosePreset(const PresetCatalogue& catalogue, std::optional<int> number,
                        const PresetValues& overrides);

}  // namespace ombrel::cli
