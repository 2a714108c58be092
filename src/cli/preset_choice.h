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

// The preset named by a number or by a part of its title found in one title
// alone (letter case aside), else the default one, with the checked
// overrides. Raises UsageError when the catalogue has no such preset, or
// the part is in no title or in several.
PresetPlan ChoosePreset(const PresetCatalogue& catalogue, const std::optional<std::string>& named,
                        const PresetValues& overrides);

// --target-size MB in place of the preset's own size target. Raises
// UsageError for a size that is no number above zero, or a preset whose
// pictures are copied or left out.
void ApplyTargetSize(PresetPlan& plan, const std::optional<std::string>& megabytes);

}  // namespace ombrel::cli
