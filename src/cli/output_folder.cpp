#include "cli/output_folder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "cli/usage_error.h"
#include "presets/list_entry_lookup.h"
#include "presets/value_lists.h"

namespace ombrel::cli {

std::string ChosenOutputFolder(const std::optional<std::string>& folder) {
  if (!folder || FindListEntry({kSameAsSource}, *folder) == 0) return kSameAsSource;
  std::error_code error;
  const auto status = std::filesystem::status(*folder, error);
  if (!std::filesystem::exists(status)) {
    throw UsageError("the output folder does not exist: " + *folder);
  }
  if (!std::filesystem::is_directory(status)) {
    throw UsageError("the output folder is not a folder: " + *folder);
  }
  if (::access(folder->c_str(), W_OK | X_OK) != 0) {
    throw UsageError("the output folder cannot be written: " + *folder);
  }
  return *folder;
}

}  // namespace ombrel::cli
