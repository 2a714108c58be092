/*
 * Maps four booleans to integer keys in one section of an INI file. Reading takes 0 for a key that
 * is absent. Writing loads the current document first, changes these keys in memory and then
 * replaces the whole file, which is how the other settings survive.
 */
#include "presets/after_finish_settings.h"

#include "presets/file_replacement.h"
#include "presets/ini_document.h"
#include "presets/settings_write_error.h"

namespace ombrel {
namespace {

const std::string kOptionsSection = "Options";
const std::string kDelFileWhenCanceledKey = "DelFileWhenCanceled";
const std::string kDeleteSourceWhenDoneKey = "DeleteSourceWhenDone";
const std::string kOpenFolderWhenDoneKey = "OpenFolderWhenDone";
// The keys are the names stored on disk: respelling one here would make the value in existing
// settings files read as off.
const std::string kShunDownWhenDoneKey = "ShunDownWhenDone";

bool ReadSwitch(const IniDocument& settings, const std::string& key) {
  // A stored 2 also reads as on.
  return settings.Integer(kOptionsSection, key, 0) != 0;
}

}  // namespace

AfterFinishSettings ReadAfterFinishSettings(const std::filesystem::path& settingsFile) {
  const IniDocument settings = IniDocument::Read(settingsFile);
  AfterFinishSettings switches;
  switches.DelFileWhenCanceled = ReadSwitch(settings, kDelFileWhenCanceledKey);
  switches.DeleteSourceWhenDone = ReadSwitch(settings, kDeleteSourceWhenDoneKey);
  switches.OpenFolderWhenDone = ReadSwitch(settings, kOpenFolderWhenDoneKey);
  switches.ShunDownWhenDone = ReadSwitch(settings, kShunDownWhenDoneKey);
  return switches;
}

void WriteAfterFinishSettings(const std::filesystem::path& settingsFile,
                              const AfterFinishSettings& settings) {
  // Load returns its error, which lets the write stop before it would start from an empty
  // document.
  IniDocument document;
  // A file that exists but cannot be read is not replaced by four keys.
  if (std::error_code error = document.Load(settingsFile))
    throw SettingsWriteError(settingsFile, error.message());
  document.SetInteger(kOptionsSection, kDelFileWhenCanceledKey, settings.DelFileWhenCanceled);
  document.SetInteger(kOptionsSection, kDeleteSourceWhenDoneKey, settings.DeleteSourceWhenDone);
  document.SetInteger(kOptionsSection, kOpenFolderWhenDoneKey, settings.OpenFolderWhenDone);
  document.SetInteger(kOptionsSection, kShunDownWhenDoneKey, settings.ShunDownWhenDone);
  // Nothing is written before this call, so a failed load leaves the file untouched.
  if (std::error_code error = ReplaceFileContents(settingsFile, document.Contents()))
    throw SettingsWriteError(settingsFile, error.message());
}

}  // namespace ombrel
