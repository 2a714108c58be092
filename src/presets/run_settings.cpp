/*
 * Keeps the number of files converted at once in the settings file, bounded on reading by the
 * processors this program can use.
 */
#include "presets/run_settings.h"

#include <algorithm>

#include "binding/usable_cpus.h"
#include "presets/file_replacement.h"
#include "presets/ini_document.h"
#include "presets/settings_write_error.h"

namespace ombrel {
namespace {

const std::string kOptionsSection = "Options";
const std::string kFilesAtOnceKey = "FilesAtOnce";

}  // namespace

int MaxFilesAtOnce() { return UsableCpuCount(); }

RunSettings ReadRunSettings(const std::filesystem::path& settingsFile) {
  const IniDocument settings = IniDocument::Read(settingsFile);
  RunSettings run;
  // With 4 usable processors a stored 0 reads as 1 and a stored 9 as 4.
  run.FilesAtOnce =
      std::clamp(settings.Integer(kOptionsSection, kFilesAtOnceKey, 1), 1, MaxFilesAtOnce());
  return run;
}

void WriteRunSettings(const std::filesystem::path& settingsFile, const RunSettings& settings) {
  IniDocument document;
  // The whole file is replaced below, so a failed load has to stop here, or the user's other
  // settings would be lost.
  if (std::error_code error = document.Load(settingsFile))
    throw SettingsWriteError(settingsFile, error.message());
  document.SetInteger(kOptionsSection, kFilesAtOnceKey, settings.FilesAtOnce);
  if (std::error_code error = ReplaceFileContents(settingsFile, document.Contents()))
    throw SettingsWriteError(settingsFile, error.message());
}

}  // namespace ombrel
