// Where the settings file and the factory values live on a Linux desktop.
// The user's settings file is $XDG_CONFIG_HOME/Ombrel/Kestrune.ini
// (~/.config/Ombrel when XDG_CONFIG_HOME is unset or not absolute), made on
// first use from the copy delivered in the program's data folder, which also
// holds the factory values (VideoFormat.dat).
#pragma once

#include <filesystem>
#include <optional>

namespace ombrel {

inline constexpr char kSettingsFileName[] = "Kestrune.ini";
inline constexpr char kDefaultsFileName[] = "VideoFormat.dat";

struct SettingsFiles {
  std::filesystem::path Settings;   // read and written
  std::filesystem::path Defaults;   // only read
  std::filesystem::path Delivered;  // copied to Settings on first use; empty: none
  // Where the program keeps what it remembers between starts (the queue,
  // the window's size, the logs of runs); made when first written.
  std::filesystem::path State;
};

// The folder of the user's settings: $XDG_CONFIG_HOME/Ombrel, else
// $HOME/.config/Ombrel.
std::filesystem::path UserSettingsFolder();

// The folder of what the program remembers: $XDG_STATE_HOME/Ombrel, else
// $HOME/.local/state/Ombrel.
std::filesystem::path UserStateFolder();

// The program's data folder: <program folder>/../share/ombrel when it
// exists (installed), else <program folder>/data when it exists, else
// sourceDataFolder (the build tree).
std::filesystem::path ChooseDataFolder(const std::filesystem::path& programFolder,
                                       const std::filesystem::path& sourceDataFolder);
// ChooseDataFolder for this program and its source tree's data folder.
std::filesystem::path ProgramDataFolder();

// The files to use. configDir (tests, --config-dir) holds both files and
// the state (in its folder "state") and nothing is delivered to it; without
// it the user's settings and state folders and the program's data folder
// are used.
SettingsFiles LocateSettingsFiles(const std::optional<std::filesystem::path>& configDir);

// Copies the delivered settings file to the settings file, making its
// folder, when the settings file does not exist yet; a settings file of an
// earlier version with fewer presets gets the presets added since, after
// its own, which stay as they are. Without a delivered copy nothing is made
// (the presets then read as defaults). Raises SettingsWriteError when the
// file cannot be written.
void EnsureUserSettings(const SettingsFiles& files);

}  // namespace ombrel
