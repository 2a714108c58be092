/*
 * Decides which settings, defaults and state paths the program uses, and prepares the user's
 * settings file. LocateSettingsFiles builds the set of paths from an explicit folder or from the
 * environment and the data folder. EnsureUserSettings takes that set and either copies the
 * delivered file or appends later presets to the existing one, so it belongs before the first read
 * of the settings.
 */
#include "presets/settings_locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "binding/library_binding.h"
#include "binding/path_exists.h"
#include "presets/file_replacement.h"
#include "presets/ini_document.h"
#include "presets/preset_catalogue.h"
#include "presets/settings_write_error.h"

namespace ombrel {
namespace {

constexpr char kProgramFolderName[] = "Ombrel";

// An absolute folder from the environment, nothing otherwise.
std::optional<std::filesystem::path> AbsoluteFolderFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path folder(value);
  // A relative value would make the folder depend on the current directory, so it counts as unset.
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

// Tries HOME, then the user's entry in the password database, then the current directory.
std::filesystem::path HomeFolder() {
  if (auto home = AbsoluteFolderFromEnvironment("HOME")) return *home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit; 16384 bytes serve then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also yields 0, with found left null, so both are tested. pw_dir points
  // into buffer; the returned path copies it in time.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return std::filesystem::current_path();
}

bool IsFolder(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload turns a failed check into false instead of an exception.
  return std::filesystem::is_directory(path, error);
}

}  // namespace

std::filesystem::path UserSettingsFolder() {
  if (auto config = AbsoluteFolderFromEnvironment("XDG_CONFIG_HOME"))
    return *config / kProgramFolderName;
  return HomeFolder() / ".config" / kProgramFolderName;
}

std::filesystem::path UserStateFolder() {
  if (auto state = AbsoluteFolderFromEnvironment("XDG_STATE_HOME")) {
    return *state / kProgramFolderName;
  }
  return HomeFolder() / ".local" / "state" / kProgramFolderName;
}

std::filesystem::path ChooseDataFolder(const std::filesystem::path& programFolder,
                                       const std::filesystem::path& sourceDataFolder) {
  // Resolves ".." in the text alone: /usr/bin leads to /usr/share/ombrel.
  const std::filesystem::path installed =
      (programFolder / ".." / "share" / "ombrel").lexically_normal();
  if (IsFolder(installed)) return installed;
  const std::filesystem::path besideProgram = programFolder / "data";
  if (IsFolder(besideProgram)) return besideProgram;
  return sourceDataFolder;
}

std::filesystem::path ProgramDataFolder() {
  return ChooseDataFolder(ProgramFolder(), OMBREL_SOURCE_DATA_DIR);
}

SettingsFiles LocateSettingsFiles(const std::optional<std::filesystem::path>& configDir) {
  if (configDir) {
    // The empty third path, Delivered, makes EnsureUserSettings return at once.
    return {
        *configDir / kSettingsFileName, *configDir / kDefaultsFileName, {}, *configDir / "state"};
  }
  const std::filesystem::path data = ProgramDataFolder();
  return {UserSettingsFolder() / kSettingsFileName, data / kDefaultsFileName,
          data / kSettingsFileName, UserStateFolder()};
}

namespace {

// The keys of a preset's section.
constexpr const char* kPresetKeys[] = {
    "Title",    "Group",     "VideoFormat",  "AudioFormat",  "IsPSP",        "Edit",
    "FileType", "FrameSize", "VideoBitrate", "Framerate",    "AudioBitrate", "SampleBitrate",
    "Channels", "Level",     "TargetSize",   "MaxFrameSize", "MaxFramerate", "PassThrough"};

// A settings file made by an earlier version lists fewer presets than the
// delivered one: the presets that came later are added after the user's,
// which stay as they are.
void AddLaterPresets(const SettingsFiles& files) {
  IniDocument settings;
  if (settings.Load(files.Settings)) return;
  const IniDocument delivered = IniDocument::Read(files.Delivered);
  const int own = settings.Integer("Options", "FormatNum", 0);
  const int offered = delivered.Integer("Options", "FormatNum", 0);
  // A missing count reads as 0 and gives no position to append at; an equal or higher one needs
  // nothing.
  if (own <= 0 || offered <= own) return;
  // Sections count from 0, so with 20 own and 23 offered presets this checks 20 to 22. Checking
  // them all before the first change means that one clash or gap adds nothing, rather than a part.
  for (int n = own; n < offered; ++n) {
    const std::string section = PresetSectionName(n);
    if (settings.HasSection(section) || !delivered.HasSection(section)) return;
  }
  for (int n = own; n < offered; ++n) {
    const std::string section = PresetSectionName(n);
    for (const char* key : kPresetKeys) {
      // Keys the delivered preset lacks are left out, not written empty.
      if (const auto value = delivered.Value(section, key)) settings.SetText(section, key, *value);
    }
  }
  // Raised together with the new sections in a single replacement of the file; at the next start
  // the counts match and nothing is added again.
  settings.SetInteger("Options", "FormatNum", offered);
  if (std::error_code error = ReplaceFileContents(files.Settings, settings.Contents())) {
    throw SettingsWriteError(files.Settings, error.message());
  }
}

}  // namespace

void EnsureUserSettings(const SettingsFiles& files) {
  if (files.Delivered.empty()) return;
  if (PathExists(files.Settings)) return AddLaterPresets(files);
  std::string contents;
  if (ReadFileContents(files.Delivered, contents)) return;  // nothing delivered
  std::error_code error;
  // A bare file name has no folder to make. A folder that already exists is no error.
  if (files.Settings.has_parent_path())
    std::filesystem::create_directories(files.Settings.parent_path(), error);
  // A folder that could not be made skips the write, and either failure reaches the same
  // exception.
  if (!error) error = ReplaceFileContents(files.Settings, contents);
  if (error) throw SettingsWriteError(files.Settings, error.message());
}

}  // namespace ombrel
