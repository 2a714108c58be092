// --skip-existing and a watch: what lies under the name a file's output
// takes when nothing is in its way (clip_(new).mp4, before any
// "_(new_N)"). An output appears under its name only when it is finished
// (the engine writes into a hidden partial file and renames it at the end),
// so a regular file under the name is a finished output, whichever run made
// it; one a stop ended early has a note beside it (component/stopped_output).
#pragma once

#include <filesystem>
#include <string>

#include "cli/task_records.h"

namespace ombrel::cli {

// The plain name of the file's output. input and inputFormat as the probe
// opened the file. Raises OutputNameError.
std::filesystem::path PlainOutputName(const PresetPlan& plan, const OutputChoice& choice,
                                      const std::filesystem::path& input,
                                      const std::string& inputFormat);

// Whether a whole output is under the name: a regular file without the
// note of a stop.
bool WholeOutputThere(const std::filesystem::path& name);

}  // namespace ombrel::cli
