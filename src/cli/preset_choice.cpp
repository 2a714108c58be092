/*
 * Settles which preset a conversion uses and which overrides survive. ChoosePreset turns the name
 * into a number, checks it against the catalogue's titles, loads the stored and factory values
 * into a PresetPlan and only then judges the overrides, since that depends on the preset's codecs.
 * ApplyTargetSize needs a plan filled in this way and changes it only once its checks have passed.
 * A choice that cannot work raises UsageError; an override that a fixed preset does not take
 * becomes a warning in the plan.
 */
#include "cli/preset_choice.h"

#include <vector>

#include "binding/text_helpers.h"
#include "cli/usage_error.h"
#include "component/size_target.h"
#include "presets/ini_document.h"
#include "presets/task_option_builder.h"
#include "presets/value_lists.h"

namespace ombrel::cli {
namespace {

constexpr int kFixedValuesEdit = 0;

// Clears an override that was given and notes it in the plan's warnings; one that was not given
// leaves no trace. The plan's number and title must be set by then, as the warning quotes them.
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

// The one preset whose title holds part.
int PresetWithTitlePart(const std::vector<std::string>& titles, const std::string& part) {
  std::vector<int> found;
  for (size_t n = 0; n < titles.size(); ++n) {
    // The search goes on after a match, so an exact title gets no preference: with "MP4" and "MP4
    // small" in the list, asking for "MP4" is refused as ambiguous.
    if (AsciiLowerCase(titles[n]).find(AsciiLowerCase(part)) != std::string::npos) {
      found.push_back(static_cast<int>(n));
    }
  }
  if (found.empty()) {
    throw UsageError("no preset title holds \"" + part + "\" (see --list-presets)");
  }
  if (found.size() > 1) {
    std::string names;
    for (int n : found) names += "\n  " + std::to_string(n) + "\t" + titles[n];
    throw UsageError("\"" + part + "\" is in several preset titles:" + names);
  }
  return found.front();
}

}  // namespace

int DefaultPresetNumber(const std::filesystem::path& settingsFile) {
  return IniDocument::Read(settingsFile).Integer("Options", "OutputFormat", 0);
}

PresetPlan ChoosePreset(const PresetCatalogue& catalogue, const std::optional<std::string>& named,
                        const PresetValues& overrides) {
  const std::vector<std::string> titles = catalogue.LoadPresetTitles();
  if (titles.empty()) {
    throw UsageError("no presets in " + catalogue.SettingsFile().string());
  }
  // A text that reads as an integer is taken as a preset number and not looked up in the titles.
  const std::optional<int> number = named ? ParseInteger(*named) : std::nullopt;
  const int chosen = !named   ? DefaultPresetNumber(catalogue.SettingsFile())
                     : number ? *number
                              : PresetWithTitlePart(titles, *named);
  // Covers the default from the settings file as well as a typed number, and must come before the
  // number is used as an index: with 12 titles, 11 passes while -1 and 12 are refused.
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
  if (plan.overrides.videoBitrate == kConstantQuality &&
      !OffersConstantQuality(plan.preset.VideoFormat)) {
    throw UsageError(
        "--video-bitrate auto needs a codec with a constant quality (H.264, "
        "H.265, AV1, VP9); preset " +
        std::to_string(chosen) + " (" + plan.title + ") has none");
  }
  if (plan.overrides.audioBitrate == kVariableBitrate &&
      !OffersVariableBitrate(plan.preset.AudioFormat)) {
    throw UsageError("--audio-bitrate auto needs a codec with a variable bit rate (MP3); preset " +
                     std::to_string(chosen) + " (" + plan.title + ") has none");
  }
  // Comes after the codec checks, so an automatic audio bit rate the codec lacks is refused even
  // where a fixed preset would have dropped it with a warning.
  KeepChangeableOverrides(plan);
  return plan;
}

void ApplyTargetSize(PresetPlan& plan, const std::optional<std::string>& megabytes) {
  if (!megabytes) return;
  if (!MegabytesAsBytes(*megabytes)) {
    throw UsageError("--target-size takes megabytes above 0, e.g. 10 or 9.5, not \"" + *megabytes +
                     "\"");
  }
  if (!EncodesPicturesWith(plan.preset.VideoFormat, plan.preset.FileType)) {
    throw UsageError("--target-size needs a preset that encodes pictures; preset " +
                     std::to_string(plan.number) + " (" + plan.title +
                     ") copies them or leaves them out");
  }
  const std::string refusal =
      SizeTargetRefusal(CodingOptionsOf(plan.preset.VideoFormat, plan.preset.FileType));
  if (!refusal.empty()) {
    throw UsageError("--target-size cannot be kept by preset " + std::to_string(plan.number) +
                     " (" + plan.title + "): " + refusal);
  }
  // Stored as typed; the conversion to bytes above serves only as a check.
  plan.preset.TargetSize = *megabytes;
}

}  // namespace ombrel::cli
