/*
 * Builds both records from one request, which starts with the preset's values and then takes the
 * command line's overrides, folder, overwrite choice and the names in use. All of these must be
 * set before the records are built from it. Only the engine options come later, straight onto the
 * finished output record.
 */
#include "cli/task_records.h"

#include "presets/preset_selection.h"

namespace ombrel::cli {
namespace {

template <typename T>
void Override(std::optional<T>& chosen, const std::optional<T>& given) {
  // A value that was not given leaves the preset's own in place.
  if (given) chosen = given;
}

void ApplyOverrides(const PresetValues& overrides, PresetValues& chosen) {
  Override(chosen.frameSize, overrides.frameSize);
  Override(chosen.videoBitrate, overrides.videoBitrate);
  Override(chosen.frameRate, overrides.frameRate);
  Override(chosen.audioBitrate, overrides.audioBitrate);
  Override(chosen.sampleRate, overrides.sampleRate);
  Override(chosen.channelIndex, overrides.channelIndex);
}

// "a=1" and "b=2" become "a=1\nb=2\n"; no options give an empty text.
std::string OptionLines(const std::vector<std::string>& options) {
  std::string lines;
  for (const std::string& option : options) lines += option + "\n";
  return lines;
}

}  // namespace

TaskRecords BuildTaskRecords(const PresetPlan& plan, const OutputChoice& choice,
                             const std::filesystem::path& input, const std::string& inputFormat,
                             const std::vector<std::filesystem::path>& namesInUse) {
  TaskOptionRequest request = RequestFor(plan.preset, plan.factory, input, inputFormat);
  ApplyOverrides(plan.overrides, request.chosen);
  request.outputFolder = choice.folder;
  request.overwrite = choice.overwrite;
  request.namesInUse = namesInUse;
  TaskRecords records{BuildInputOptions(request), BuildOutputOptions(request)};
  // The user's engine options win over the preset's values.
  records.output.UserOptions = OptionLines(choice.engineOptions);
  return records;
}

}  // namespace ombrel::cli
