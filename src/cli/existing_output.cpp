#include "cli/existing_output.h"

#include <system_error>

#include "component/stopped_output.h"

namespace ombrel::cli {

std::filesystem::path PlainOutputName(const PresetPlan& plan, const OutputChoice& choice,
                                      const std::filesystem::path& input,
                                      const std::string& inputFormat) {
  // With overwrite and no other names in use, the plain name is chosen even
  // when a file has it.
  OutputChoice plain = choice;
  plain.overwrite = true;
  return BuildTaskRecords(plan, plain, input, inputFormat, {}).output.FileName;
}

bool WholeOutputThere(const std::filesystem::path& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(name, error) && !IsStoppedOutput(name);
}

}  // namespace ombrel::cli
