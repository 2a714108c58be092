/*
 * Opens the preset catalogue from the located settings files and prints its presets as
 * tab-separated lines of number, group and title.
 */
#include "cli/catalogue_access.h"

#include <system_error>

#include "cli/display_text.h"
#include "cli/usage_error.h"
#include "presets/settings_locations.h"

namespace ombrel::cli {

PresetCatalogue OpenCatalogue(const std::optional<std::filesystem::path>& configDir) {
  std::error_code error;
  // The error_code overload does not throw, so a folder that cannot be examined ends in the same
  // UsageError as a missing one.
  if (configDir && !std::filesystem::is_directory(*configDir, error)) {
    throw UsageError("the config folder does not exist: " + configDir->string());
  }
  const SettingsFiles files = LocateSettingsFiles(configDir);
  // Comes before the catalogue is built, which is given the path of the user's file.
  EnsureUserSettings(files);
  return PresetCatalogue(files.Settings, files.Defaults);
}

void ListPresets(const PresetCatalogue& catalogue, std::ostream& out) {
  const std::vector<std::string> titles = catalogue.LoadPresetTitles();
  const std::vector<std::string> groups = catalogue.LoadPresetGroups();
  for (std::size_t n = 0; n < titles.size(); ++n) {
    // The group list may be shorter than the titles; presets past its end are shown in the classic
    // group.
    const std::string group = n < groups.size() ? groups[n] : kClassicGroup;
    out << n << "\t" << TerminalSafe(group) << "\t" << TerminalSafe(titles[n]) << "\n";
  }
}

}  // namespace ombrel::cli
