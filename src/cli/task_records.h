// The two records of the conversion component for one probed file, built
// as the main window's Add builds them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/preset_choice.h"
#include "records/task_options.h"

namespace ombrel::cli {

struct OutputChoice {
  std::string folder;  // kSameAsSource or a folder
  bool overwrite = false;
  std::vector<std::string> engineOptions;  // name=value each
};

struct TaskRecords {
  TInputOptions input;
  TOutputOptions output;
};

// input and inputFormat as the probe opened the file; namesInUse: the
// outputs of the files added before. Raises OutputNameError.
TaskRecords BuildTaskRecords(const PresetPlan& plan, const OutputChoice& choice,
                             const std::filesystem::path& input, const std::string& inputFormat,
                             const std::vector<std::filesystem::path>& namesInUse);

}  // namespace ombrel::cli
