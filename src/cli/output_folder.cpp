/*
 * Checks a folder named by the user and raises a UsageError that tells which condition it misses:
 * existing, being a folder, or granting access.
 */
#include "cli/output_folder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "cli/usage_error.h"
#include "presets/list_entry_lookup.h"
#include "presets/value_lists.h"

namespace ombrel::cli {

std::filesystem::path CheckedFolder(const std::string& what, const std::string& folder,
                                    bool write) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path absolute = fs::weakly_canonical(fs::absolute(folder), error);
  if (error || !fs::exists(absolute, error)) throw UsageError(what + " does not exist: " + folder);
  if (!fs::is_directory(absolute, error)) throw UsageError(what + " is not a folder: " + folder);
  // X_OK is needed in both cases: without search permission on a folder, the files in it can be
  // neither opened nor created.
  const int access = write ? (W_OK | X_OK) : (R_OK | X_OK);
  if (::access(absolute.c_str(), access) != 0) {
    throw UsageError(what + (write ? " cannot be written: " : " cannot be read: ") + folder);
  }
  return absolute;
}

std::string ChosenOutputFolder(const std::optional<std::string>& folder) {
  // The list has a single entry, so index 0 means that the text matched kSameAsSource.
  if (!folder || FindListEntry({kSameAsSource}, *folder) == 0) return kSameAsSource;
  CheckedFolder("the output folder", *folder, true);
  // CheckedFolder is called for its errors alone; the folder is returned as the user wrote it, not
  // in its absolute form.
  return *folder;
}

}  // namespace ombrel::cli
