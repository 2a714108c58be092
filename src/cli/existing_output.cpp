#include "cli/existing_output.h"

#include <system_error>

namespace ombrel::cli {

std::optional<std::filesystem::path> ExistingOutput(const PresetPlan& plan,
                                                    const OutputChoice& choice,
                                                    const std::filesystem::path& input,
                                                    const std::string& inputFormat) {
  // With overwrite and no other names in use, the plain name is chosen even
  // when a file has it.
  OutputChoice plain = choice;
  plain.overwrite = true;
  const std::filesystem::path name =
      BuildTaskRecords(plan, plain, input, inputFormat, {}).output.FileName;
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) return std::nullopt;
  return name;
}

}  // namespace ombrel::cli
