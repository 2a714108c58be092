/*
 * Runs the checks from the plain text of the folder to its permissions and returns the sentence of
 * the first that fails, so each later check can rely on the earlier ones.
 */
#include "presets/dialogs/output_folder_check.h"

#include <unistd.h>

#include <system_error>

namespace ombrel {

namespace fs = std::filesystem;

std::optional<std::string> OutputFolderProblem(const fs::path& folder) {
  const std::string named = "The output folder \"" + folder.string() + "\"";
  if (folder.empty()) return "Type the output folder, or choose it with \"...\".";
  // A relative path would depend on the folder the program was started in.
  if (!folder.is_absolute()) return named + " is not a whole path (it must begin with /).";
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) return named + " does not exist.";
  if (!fs::is_directory(status)) return named + " is not a folder.";
  // Creating a file in a folder takes both write and search permission, hence the two flags.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return named + " cannot be written.";
  return std::nullopt;
}

}  // namespace ombrel
