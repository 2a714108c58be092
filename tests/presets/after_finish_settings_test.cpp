// The four after-finish switches in the settings file.
#include "presets/after_finish_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "presets/settings_write_error.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Binary mode keeps line ends as stored. A file that cannot be opened gives an empty string, just
// like an empty file.
std::string ReadAll(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// The first read runs before the file is written, so it covers the missing file; the second covers
// keys in another letter case, zero, text and a negative number.
TEST(AfterFinishSettingsTest, MissingFileOrKeysReadAsOffAndAnyNonZeroNumberAsOn) {
  const TempFolder folder;
  EXPECT_EQ(ReadAfterFinishSettings(folder / "Kestrune.ini"), AfterFinishSettings{});
  const fs::path file = folder.WriteFile("Kestrune.ini",
                                         "[options]\n"
                                         "delfilewhencanceled=2\n"
                                         "DeleteSourceWhenDone=0\n"
                                         "OpenFolderWhenDone=yes\n"
                                         "ShunDownWhenDone=-1\n");
  const AfterFinishSettings read = ReadAfterFinishSettings(file);
  EXPECT_TRUE(read.DelFileWhenCanceled) << "2 is on, and keys ignore case";
  EXPECT_FALSE(read.DeleteSourceWhenDone);
  EXPECT_FALSE(read.OpenFolderWhenDone) << "no number";
  EXPECT_TRUE(read.ShunDownWhenDone);
}

TEST(AfterFinishSettingsTest, WritingKeepsTheRestOfTheFileAndReadsBack) {
  const TempFolder folder;
  const fs::path file = folder.WriteFile("Kestrune.ini",
                                         "; the user's settings\n"
                                         "[Options]\n"
                                         "FormatNum=18\n"
                                         "OpenFolderWhenDone=1\n"
                                         "[VideoFormat0]\n"
                                         "Title=MP4\n");
  // The initialisers follow the order of the fields, so this is on, off, off, on.
  // OpenFolderWhenDone goes from a stored 1 to 0, which tests replacing a value; the other three
  // keys are new to the section.
  const AfterFinishSettings written{true, false, false, true};
  WriteAfterFinishSettings(file, written);
  EXPECT_EQ(ReadAfterFinishSettings(file), written);
  const std::string text = ReadAll(file);
  // A plain search proves only that each text is somewhere in the file; that the keys landed in
  // the right section is shown by the read-back above.
  for (const char* kept : {"; the user's settings", "FormatNum=18", "[VideoFormat0]", "Title=MP4",
                           "DelFileWhenCanceled=1", "DeleteSourceWhenDone=0",
                           "OpenFolderWhenDone=0", "ShunDownWhenDone=1"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

TEST(AfterFinishSettingsTest, UnreadableFileIsNotReplaced) {
  const TempFolder folder;
  // A folder under the file's name cannot be read as a file, whatever rights the user running the
  // test has.
  fs::create_directory(folder / "Kestrune.ini");
  EXPECT_THROW(WriteAfterFinishSettings(folder / "Kestrune.ini", {true, true, true, true}),
               SettingsWriteError);
  EXPECT_TRUE(fs::is_directory(folder / "Kestrune.ini"));
}

}  // namespace
}  // namespace ombrel
