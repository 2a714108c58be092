/*
 * Carries four values between OutputFormatSettings and the Options section of an INI file. Reading
 * parses the file anew at each call and falls back key by key. Writing loads the present file,
 * changes the four keys in memory and replaces the whole file, which is how the other sections and
 * keys survive.
 */
#include "presets/output_format_settings.h"

#include "presets/file_replacement.h"
#include "presets/ini_document.h"
#include "presets/settings_write_error.h"

namespace ombrel {
namespace {

const std::string kOptionsSection = "Options";
const std::string kOutputFormatKey = "OutputFormat";
const std::string kOverwriteExistFileKey = "OverwriteExistFile";
const std::string kRecentOutputFolderKey = "RecentOutputFolder";
const std::string kConvertToSamePathKey = "ConvertToSamePath";

std::string RecentOutputFolderOf(const IniDocument& settings) {
  return settings.Text(kOptionsSection, kRecentOutputFolderKey, kSameAsSource);
}

}  // namespace

OutputFormatSettings ReadOutputFormatSettings(const std::filesystem::path& settingsFile) {
  const IniDocument settings = IniDocument::Read(settingsFile);
  OutputFormatSettings read;
  read.OutputFormat = settings.Integer(kOptionsSection, kOutputFormatKey, 0);
  // Text that is no integer takes the fallback 0 and reads as off, and so does a stored 2.
  read.OverwriteExistFile = settings.Integer(kOptionsSection, kOverwriteExistFileKey, 0) == 1;
  read.RecentOutputFolder = RecentOutputFolderOf(settings);
  // The fallback is 1 here, so a missing or non-numeric value reads as on, while 0 or 2 reads as
  // off.
  read.ConvertToSamePath = settings.Integer(kOptionsSection, kConvertToSamePathKey, 1) == 1;
  return read;
}

std::string ReadRecentOutputFolder(const std::filesystem::path& settingsFile) {
  return RecentOutputFolderOf(IniDocument::Read(settingsFile));
}

void WriteOutputFormatSettings(const std::filesystem::path& settingsFile,
                               const OutputFormatSettings& settings) {
  IniDocument document;
  // A file that exists but cannot be read is not replaced by four keys.
  if (std::error_code error = document.Load(settingsFile))
    throw SettingsWriteError(settingsFile, error.message());
  document.SetInteger(kOptionsSection, kOutputFormatKey, settings.OutputFormat);
  // The bool converts to 1 or 0, the form that the comparison with 1 expects on reading.
  document.SetInteger(kOptionsSection, kConvertToSamePathKey, settings.ConvertToSamePath);
  document.SetInteger(kOptionsSection, kOverwriteExistFileKey, settings.OverwriteExistFile);
  document.SetText(kOptionsSection, kRecentOutputFolderKey, settings.RecentOutputFolder);
  if (std::error_code error = ReplaceFileContents(settingsFile, document.Contents()))
    throw SettingsWriteError(settingsFile, error.message());
}

}  // namespace ombrel
