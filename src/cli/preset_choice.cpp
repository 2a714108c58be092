#include "cli/preset_choice.h"

#include "cli/usage_error.h"
#include "presets/ini_document.h"

namespace ombrel::cli {
namespace {

constexpr int kFixedValuesEdit = 0;

template <typename T>
void DropFixed(std::optional<T>& value, const char* option, PresetPlan& plan) {
  if (!value) return;
  value.reset();
  plan.warnings.push_back("preset " + std::to_string(plan.number) + " (" + plan.title +
                          ") has fixed values: " + option + " is ignored");
}

void KeepChangeableOverrides(PresetPlan& plan) {
  if (plan.preset.Edit != kFixedValuesEdit) return;
  PresetValues& values = plan.overrides;
  DropFixed(values.frameSize, "--frame-size", plan);
  DropFixed(values.frameRate, "--frame-rate", plan);
  DropFixed(values.audioBitrate, "--audio-bitrate", plan);
  DropFixed(values.sampleRate, "--sample-rate", plan);
  DropFixed(values.channelIndex, "--channels", plan);
}

}  // namespace

int DefaultPresetNumber(const std::filesystem::path& settingsFile) {
  return IniDocument::Read(settingsFile).Integer("Options", "OutputFormat", 0);
}

PresetPlan ChoosePreset(const PresetCatalogue& catalogue, std::optional<int> number,
                        const PresetValues& overrides) {
  const std::vector<std::string> titles = catalogue.LoadPresetTitles();
  const int chosen = number.value_or(DefaultPresetNumber(catalogue.SettingsFile()));
  if (titles.empty()) {
    throw UsageError("no presets in " + catalogue.SettingsFile().string());
  }
  if (chosen < 0 || chosen >= static_cast<int>(titles.size())) {
    throw UsageError("preset " + std::to_string(chosen) + " is not in the catalogue (0 to " +
                     std::to_string(titles.size() - 1) + "; see --list-presets)");
  }
  PresetPlan plan;
  plan.number = chosen;
  plan.title = titles[static_cast<size_t>(chosen)];
  plan.preset = catalogue.LoadPreset(chosen);
  catalogue.LoadVideoDefaults(chosen, plan.factory);
  catalogue.LoadAudioDefaults(chosen, plan.factory);
  plan.overrides = overrides;
  KeepChangeableOverrides(plan);
  return plan;
}

}  // namespace ombrel::cli
