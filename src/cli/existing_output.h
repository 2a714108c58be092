// --skip-existing: whether a file's output is already there. An output
// appears under its name only when it is finished (the engine writes into a
// hidden partial file and renames it at the end), so a regular file under
// the name is a finished output, whichever run made it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/task_records.h"

namespace ombrel::cli {

// The name the file's output takes when nothing is in its way (clip_(new).mp4,
// before any "_(new_N)"), when a regular file has it; none otherwise. input
// and inputFormat as the probe opened the file. Raises OutputNameError.
std::optional<std::filesystem::path> ExistingOutput(const PresetPlan& plan,
                                                    const OutputChoice& choice,
                                                    const std::filesystem::path& input,
                                                    const std::string& inputFormat);

}  // namespace ombrel::cli
