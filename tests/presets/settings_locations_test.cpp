/*
 * Checks where the program looks for its settings, defaults, state and data, and how a user's
 * settings file first comes about. The location tests change environment variables through
 * ScopedVariable and compare the resulting paths. The first-use tests lay out a data folder and,
 * where needed, a user's file in a temporary folder, call EnsureUserSettings, and read the outcome
 * back as bytes or through PresetCatalogue. Environment variables belong to the whole process, so
 * these tests must not run beside each other in threads.
 */
#include "presets/settings_locations.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "presets/preset_catalogue.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Sets (or with nothing, removes) an environment variable while it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before the change, since setenv may invalidate the pointer getenv
    // returned. If the variable was not set, old_ stays empty, and the destructor removes the
    // variable again.
    if (const char* old = getenv(name)) old_ = old;
    // An empty string is still a value and sets the variable to nothing; only nullopt removes it.
    // The "empty" and "unset" cases below rely on the difference.
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // A copy would restore the old value a second time, possibly over a later change.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, so a comparison
// with non-empty text also proves that the file exists.
std::string ReadAll(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

TEST(SettingsLocations, UserFolderFollowsXdgConfigHomeElseHome) {
  const TempFolder home;
  const TempFolder config;
  struct Case {
    const char* name;
    std::optional<std::string> xdgConfigHome;
    fs::path expected;
  };
  // An empty or relative XDG_CONFIG_HOME counts as unset, and the folder falls back to .config
  // below HOME.
  const Case cases[] = {
      {"set", config.Path().string(), config / "Ombrel"},
      {"unset", std::nullopt, home.Path() / ".config" / "Ombrel"},
      {"empty", "", home.Path() / ".config" / "Ombrel"},
      {"relative", "relative/config", home.Path() / ".config" / "Ombrel"},
  };
  // Set for all cases, so the "set" case also shows that XDG_CONFIG_HOME wins over HOME.
  const ScopedVariable homeVariable("HOME", home.Path().string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass of the loop, so the old value is back before the next case sets its own.
    const ScopedVariable xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
    EXPECT_EQ(UserSettingsFolder(), c.expected);
    const SettingsFiles files = LocateSettingsFiles(std::nullopt);
    EXPECT_EQ(files.Settings, c.expected / "Kestrune.ini");
    // The variables move the user's file alone; the defaults and the delivered copy stay in the
    // program's data folder.
    EXPECT_EQ(files.Defaults, ProgramDataFolder() / "VideoFormat.dat");
    EXPECT_EQ(files.Delivered, ProgramDataFolder() / "Kestrune.ini");
  }
}

TEST(SettingsLocations, StateFolderFollowsXdgStateHomeElseHome) {
  const TempFolder home;
  const TempFolder state;
  const ScopedVariable homeVariable("HOME", home.Path().string());
  for (const auto& [xdgStateHome, expected] :
       std::vector<std::pair<std::optional<std::string>, fs::path>>{
           {state.Path().string(), state / "Ombrel"},
           {std::nullopt, home.Path() / ".local" / "state" / "Ombrel"},
           {"relative/state", home.Path() / ".local" / "state" / "Ombrel"}}) {
    const ScopedVariable xdg("XDG_STATE_HOME", xdgStateHome);
    EXPECT_EQ(UserStateFolder(), expected);
    EXPECT_EQ(LocateSettingsFiles(std::nullopt).State, expected);
  }
}

TEST(SettingsLocations, ConfigFolderOverrideHoldsBothFilesAndGetsNoCopy) {
  const TempFolder config;
  const TempFolder elsewhere;
  // Points the usual place at an empty folder, so that a file written there despite the override
  // would be noticed at the end.
  const ScopedVariable xdg("XDG_CONFIG_HOME", elsewhere.Path().string());
  const SettingsFiles files = LocateSettingsFiles(config.Path());
  EXPECT_EQ(files.Settings, config / "Kestrune.ini");
  EXPECT_EQ(files.Defaults, config / "VideoFormat.dat");
  // With no delivered file named, EnsureUserSettings has nothing to copy.
  EXPECT_TRUE(files.Delivered.empty());
  EXPECT_EQ(files.State, config / "state");
  EnsureUserSettings(files);
  // Also shows that the state folder was merely named, not created.
  EXPECT_TRUE(fs::is_empty(config.Path()));
  EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
}

TEST(SettingsLocations, DataFolderPrefersTheInstalledThenTheProgramsThenTheSources) {
  struct Case {
    const char* name;
    bool installed;
    bool besideProgram;
    const char* expected;  // below the test folder
  };
  // The first case has both folders and so shows their order. In the last neither exists, and the
  // source folder is returned although the test never creates it.
  const Case cases[] = {
      {"installed", true, true, "share/ombrel"},
      {"build tree copy", false, true, "bin/data"},
      {"sources", false, false, "source/data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder root;
    fs::create_directories(root / "bin");
    if (c.installed) fs::create_directories(root / "share" / "ombrel");
    if (c.besideProgram) fs::create_directories(root / "bin" / "data");
    EXPECT_EQ(ChooseDataFolder(root / "bin", root / "source" / "data"), root / c.expected);
  }
  // A file of the name is no data folder.
  const TempFolder root;
  // Here bin/data exists as a plain file, which must be passed over in favour of the sources.
  fs::create_directories(root / "bin");
  root.WriteFile("bin/data", "not a folder");
  EXPECT_EQ(ChooseDataFolder(root / "bin", root / "source"), root / "source");
}

class FirstUseTest : public ::testing::Test {
 protected:
  FirstUseTest() {
    // Makes the data folder but not config, so the tests can tell whether EnsureUserSettings
    // creates the user's folder.
    fs::create_directory(folder_ / "data");
    // In the order Settings, Defaults, Delivered; State is not given. None of the three files
    // exists yet, and each test writes those it needs.
    files_ = {folder_ / "config" / "Ombrel" / "Kestrune.ini", folder_ / "data" / "VideoFormat.dat",
              folder_ / "data" / "Kestrune.ini"};
  }

  TempFolder folder_;
  SettingsFiles files_;
};

TEST_F(FirstUseTest, CopiesTheDeliveredSettingsWithTheirFolder) {
  // FormatNum is the number of presets, and their sections count from 0, so 1 goes with
  // VideoFormat0.
  const std::string delivered = "[Options]\nFormatNum=1\n[VideoFormat0]\nTitle=iPod Video\n";
  folder_.WriteFile("data/Kestrune.ini", delivered);
  EnsureUserSettings(files_);
  EXPECT_EQ(ReadAll(files_.Settings), delivered);
  EXPECT_EQ(PresetCatalogue(files_.Settings, files_.Defaults).LoadPresetTitles(),
            std::vector<std::string>{"iPod Video"});
  // The copy is the user's now: saving changes it, not the delivered file.
  PresetCatalogue(files_.Settings, files_.Defaults)
      .SavePresetValues(0, "640 x 480", "1000k", "25", "128k", "44100", 1);
  // Had the save gone to the delivered file, its text would now differ.
  EXPECT_EQ(ReadAll(files_.Delivered), delivered);
}

TEST_F(FirstUseTest, KeepsExistingSettings) {
  folder_.WriteFile("data/Kestrune.ini", "[Options]\nFormatNum=1\n");
  fs::create_directories(files_.Settings.parent_path());
  // 7 against the delivered 1 tells whose file is there at the end.
  folder_.WriteFile("config/Ombrel/Kestrune.ini", "[Options]\nFormatNum=7\n");
  EnsureUserSettings(files_);
  EXPECT_EQ(ReadAll(files_.Settings), "[Options]\nFormatNum=7\n");
}

// A settings file of an earlier version gets the presets delivered since,
// after its own, which keep the values the user saved.
TEST_F(FirstUseTest, AnEarlierSettingsFileGetsTheLaterPresetsAfterItsOwn) {
  // Three presets against the user's one: sections 1 and 2 have to be added. Preset 0 is in both
  // files with different frame sizes, which shows whose value is kept.
  folder_.WriteFile("data/Kestrune.ini",
                    "[Options]\nFormatNum=3\n[VideoFormat0]\nTitle=iPod\nFrameSize=320 x 240\n"
                    "[VideoFormat1]\nTitle=WebM VP9 + Opus\nGroup=Today\nVideoFormat=vp9\n"
                    "[VideoFormat2]\nTitle=Audio only: FLAC\nGroup=Today\nAudioFormat=flac\n");
  fs::create_directories(files_.Settings.parent_path());
  const std::string earlier =
      "; the user's\n[Options]\nFormatNum=1\nOutputFormat=0\n[VideoFormat0]\nTitle=iPod\n"
      "FrameSize=640 x 480\n";
  folder_.WriteFile("config/Ombrel/Kestrune.ini", earlier);
  EnsureUserSettings(files_);
  const PresetCatalogue catalogue(files_.Settings, files_.Defaults);
  EXPECT_EQ(catalogue.LoadPresetTitles(),
            (std::vector<std::string>{"iPod", "WebM VP9 + Opus", "Audio only: FLAC"}));
  // Neither file gives iPod a Group, and such a preset is listed under "Classic".
  EXPECT_EQ(catalogue.LoadPresetGroups(), (std::vector<std::string>{"Classic", "Today", "Today"}));
  EXPECT_EQ(catalogue.LoadPreset(0).FrameSize, "640 x 480");
  EXPECT_EQ(catalogue.LoadPreset(1).VideoFormat, "vp9");
  // The user's comment is still the first line, so the upgrade keeps text that is neither key nor
  // section.
  EXPECT_TRUE(ReadAll(files_.Settings).starts_with("; the user's\n"));
  // Once is enough: the next start changes nothing.
  const std::string upgraded = ReadAll(files_.Settings);
  EnsureUserSettings(files_);
  EXPECT_EQ(ReadAll(files_.Settings), upgraded);
}

TEST_F(FirstUseTest, WithoutADeliveredCopyNothingIsMadeAndDefaultsAreRead) {
  EnsureUserSettings(files_);
  // Not even the empty folder may be left behind when there is nothing to copy.
  EXPECT_FALSE(fs::exists(folder_ / "config"));
  const PresetCatalogue catalogue(files_.Settings, files_.Defaults);
  EXPECT_TRUE(catalogue.LoadPresetTitles().empty());
  // No file describes preset 0, so it comes back with default values instead of an error.
  EXPECT_EQ(catalogue.LoadPreset(0), TVideoFormats{});
}

TEST_F(FirstUseTest, AFolderThatCannotBeMadeRaises) {
  folder_.WriteFile("data/Kestrune.ini", "[Options]\nFormatNum=1\n");
  // A plain file named config makes it impossible to create config/Ombrel, whatever rights the
  // test runs with.
  folder_.WriteFile("config", "a file where the folder should be");
  // Caught by hand instead of with EXPECT_THROW because the message is checked as well. It must
  // name the file; the reason after the last colon is left open.
  try {
    EnsureUserSettings(files_);
    ADD_FAILURE() << "no SettingsWriteError";
  } catch (const SettingsWriteError& error) {
    EXPECT_TRUE(
        std::string(error.what())
            .starts_with("Cannot write the settings file " + files_.Settings.string() + ": "))
        << error.what();
  }
  // The file in the way must survive the failed attempt.
  EXPECT_EQ(ReadAll(folder_ / "config"), "a file where the folder should be");
}

}  // namespace
}  // namespace ombrel
