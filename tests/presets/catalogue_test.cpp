/*
 * Tests PresetCatalogue on real files in a temporary folder: what it reads from the settings and
 * the defaults file, and what a save leaves on disk. A test typically writes a settings text
 * through CatalogueWith, calls the catalogue and compares the answer, or reads the raw file back
 * with ReadAll after a save. Edit and Channels default to 1, so a stored 0 is what shows that a
 * value came from the file. The save tests also look at neighbouring lines, links, permissions and
 * folder entries, because the settings file holds more than presets.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "presets/list_entry_lookup.h"
#include "presets/preset_catalogue.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Two presets as the delivered settings file holds them.
constexpr char kTwoPresets[] =
    "[Options]\n"
    "FormatNum=2\n"
    "[VideoFormat0]\n"
    "Title=iPod Video\n"
    "VideoFormat=mpeg4\n"
    "AudioFormat=aac\n"
    "IsPSP=0\n"
    "Edit=1\n"
    "FileType=mp4\n"
    "FrameSize=320 x 240\n"
    "VideoBitrate=768k\n"
    "Framerate=29.97\n"
    "AudioBitrate=128k\n"
    "SampleBitrate=44100\n"
    "Channels=1\n"
    "[VideoFormat1]\n"
    "Title=PSP Video\n"
    "VideoFormat=h264\n"
    "AudioFormat=aac\n"
    "IsPSP=1\n"
    "Edit=0\n"
    "FileType=mp4\n"
    "FrameSize=368 x 208\n"
    "VideoBitrate=512k\n"
    "Framerate=29.97\n"
    "AudioBitrate=96k\n"
    "SampleBitrate=24000\n"
    "Channels=0\n";

// Binary mode keeps the bytes as they are, which the exact comparisons after a save depend on.
std::string ReadAll(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// Names without their folder, as a set, so that the listing order of the file system does not
// matter. Comparing two such sets shows a temporary file left behind by a save.
std::set<std::string> FolderEntries(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Blank lines stay as empty entries; a line break at the very end adds no further one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Whether every line of expected appears in actual, in the same order.
bool KeepsLinesInOrder(const std::vector<std::string>& actual,
                       const std::vector<std::string>& expected) {
  auto position = actual.begin();
  for (const std::string& line : expected) {
    position = std::find(position, actual.end(), line);
    if (position == actual.end()) return false;
    // Steps past the match, so a line expected twice must also occur twice. Without it, the two
    // would be satisfied by the same line. Additional lines in between are allowed.
    ++position;
  }
  return true;
}

// GoogleTest builds a new fixture object for each test, so folder_ is not shared between tests.
// Within one test, the loops over cases do reuse it and write the settings file anew for each
// case.
class PresetCatalogueTest : public ::testing::Test {
 protected:
  PresetCatalogue CatalogueWith(const std::string& settings,
                                const std::optional<std::string>& defaults = std::nullopt) {
    folder_.WriteFile("Kestrune.ini", settings);
    // Without defaults the file is not written at all, which is how a test gets a catalogue whose
    // defaults file is missing.
    if (defaults) folder_.WriteFile("VideoFormat.dat", *defaults);
    return Catalogue();
  }
  PresetCatalogue Catalogue() const {
    return PresetCatalogue(folder_ / "Kestrune.ini", folder_ / "VideoFormat.dat");
  }

  TempFolder folder_;
};

// --- The list of presets ---

TEST_F(PresetCatalogueTest, TitlesFollowFormatNumBoundedByTheSectionsPresent) {
  // FormatNum is an upper bound and the first missing section ends the list: a count of 3 with
  // five sections gives three titles, a count of 9 gives five. A section without a title still
  // takes its place, as an empty text, so that a title's position remains the preset's number.
  struct Case {
    const char* name;
    std::string settings;
    std::vector<std::string> titles;
  };
  const std::string threeSections =
      "[VideoFormat0]\nTitle=A\n[VideoFormat1]\nTitle=B\n[VideoFormat2]\nTitle=C\n";
  const std::string fiveSections =
      threeSections + "[VideoFormat3]\nTitle=D\n[VideoFormat4]\nTitle=E\n";
  // The two large counts differ in kind: 2000000000 fits a 32-bit int and is merely cut to the
  // five sections, while 99999999999 does not fit and gives an empty list, like a count that is no
  // number.
  const Case cases[] = {
      {"three in order", "[Options]\nFormatNum=3\n" + threeSections, {"A", "B", "C"}},
      {"sections before the count", threeSections + "[Options]\nFormatNum=3\n", {"A", "B", "C"}},
      {"sections beyond the count", "[Options]\nFormatNum=3\n" + fiveSections, {"A", "B", "C"}},
      {"missing title",
       "[Options]\nFormatNum=3\n[VideoFormat0]\nTitle=A\n[VideoFormat1]\n"
       "VideoFormat=mpeg4\n[VideoFormat2]\nTitle=C\n",
       {"A", "", "C"}},
      {"count beyond the sections",
       "[Options]\nFormatNum=9\n" + fiveSections,
       {"A", "B", "C", "D", "E"}},
      {"huge count", "[Options]\nFormatNum=2000000000\n" + fiveSections, {"A", "B", "C", "D", "E"}},
      {"count past int", "[Options]\nFormatNum=99999999999\n" + fiveSections, {}},
      {"negative count", "[Options]\nFormatNum=-3\n" + fiveSections, {}},
      {"count no number", "[Options]\nFormatNum=three\n" + fiveSections, {}},
      {"no count", fiveSections, {}},
      {"list ends at a missing section",
       "[Options]\nFormatNum=3\n[VideoFormat0]\nTitle=A\n[VideoFormat2]\nTitle=C\n",
       {"A"}},
      {"other letter case and blanks",
       "[ options ]\n  formatnum = 2 \n[videoformat0]\ntitle=  Phone  \n[VIDEOFORMAT1]\n"
       "TITLE =Web\n",
       {"Phone", "Web"}},
      {"an earlier version's misspelling",
       "[Options]\nFormatNum=1\n[VideoFormat0]\nTitle=High Quanlity, not Low Quanlity\n",
       {"High Quality, not Low Quality"}},
      {"the device maker's name",
       "[Options]\nFormatNum=1\n[VideoFormat0]\nTitle=Archor Video (*.avi)\n",
       {"Archos Video (*.avi)"}},
      {"Windows line ends",
       "[Options]\r\nFormatNum=2\r\n[VideoFormat0]\r\nTitle=A\r\n"
       "[VideoFormat1]\r\nTitle=B\r\n",
       {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CatalogueWith(c.settings).LoadPresetTitles(), c.titles);
  }
}

// --- One preset ---

TEST_F(PresetCatalogueTest, LoadPresetReadsEveryKeyOfItsSection) {
  const PresetCatalogue catalogue = CatalogueWith(kTwoPresets);
  // Preset 1 is the telling one, since its Edit and Channels of 0 differ from the defaults.
  // Comparing the whole struct covers the keys in one go; IsPSP is text here, unlike Edit and
  // Channels.
  const TVideoFormats expected{.VideoFormat = "h264",
                               .AudioFormat = "aac",
                               .FrameSize = "368 x 208",
                               .VideoBitrate = "512k",
                               .Framerate = "29.97",
                               .AudioBitrate = "96k",
                               .SampleBitrate = "24000",
                               .Channels = 0,
                               .IsPSP = "1",
                               .Edit = 0,
                               .FileType = "mp4"};
  EXPECT_EQ(catalogue.LoadPreset(1), expected);
  // A second section with another frame size shows that the index picks the section.
  EXPECT_EQ(catalogue.LoadPreset(0).FrameSize, "320 x 240");
}

TEST_F(PresetCatalogueTest, LoadPresetTrimsValuesAndIgnoresLetterCase) {
  // Mixes blanks and tabs around keys and values, a quoted value and unusual letter case. Channels
  // and Edit are 0 because a key that was not recognised would read as 1.
  const PresetCatalogue catalogue = CatalogueWith(
      "[videoformat0]\n"
      "  videoformat =  mpeg4\n"
      "FRAMESIZE =  320 x 240 \n"
      "FrameRate\t=\t25\t\n"
      "audioBitrate=\"128k\"\n"
      "Channels = 0 \n"
      "edit= 0\n"
      "FileType=mp4\n");
  const TVideoFormats preset = catalogue.LoadPreset(0);
  EXPECT_EQ(preset.VideoFormat, "mpeg4");
  EXPECT_EQ(preset.FrameSize, "320 x 240");
  EXPECT_EQ(preset.Framerate, "25");
  EXPECT_EQ(preset.AudioBitrate, "128k");
  EXPECT_EQ(preset.Channels, 0);
  EXPECT_EQ(preset.Edit, 0);
  EXPECT_EQ(preset.FileType, "mp4");
}

TEST_F(PresetCatalogueTest, MissingKeysAndSectionsReadAsDefaults) {
  const PresetCatalogue catalogue =
      CatalogueWith("[Options]\nFormatNum=2\n[VideoFormat0]\nTitle=Bare\n");
  // A value-initialised struct is the yardstick here, so its two integer defaults are pinned down
  // first; the comparisons below then cover sections that are bare, absent or out of range.
  const TVideoFormats defaults{};
  EXPECT_EQ(defaults.Edit, 1);
  EXPECT_EQ(defaults.Channels, 1);
  EXPECT_EQ(catalogue.LoadPreset(0), defaults);
  EXPECT_EQ(catalogue.LoadPreset(-1), defaults);  // no preset chosen
  EXPECT_EQ(catalogue.LoadPreset(7), defaults);

  // Files that do not exist are no error for reading: the list is empty and a preset has its
  // defaults.
  const PresetCatalogue noFile(folder_ / "missing.ini", folder_ / "missing.dat");
  EXPECT_TRUE(noFile.LoadPresetTitles().empty());
  EXPECT_EQ(noFile.LoadPreset(0), defaults);
}

TEST_F(PresetCatalogueTest, IntegerValuesThatAreNoNumberReadAsDefault) {
  struct Case {
    const char* stored;
    int expected;
  };
  // The whole text must be a number, or the default 1 applies. "3.5" gives 1 and not 3, and "0x10"
  // gives 1 and neither 0 nor 16. One leading sign is accepted, so "+3" is 3 but "+-1" is refused,
  // and a number too large for an int is neither wrapped nor clamped.
  const Case cases[] = {
      {"0", 0},   {"2", 2}, {"+3", 3},          {"-1", -1},  {"abc", 1}, {"x", 1},   {"1x", 1},
      {"3.5", 1}, {"", 1},  {"99999999999", 1}, {"0x10", 1}, {"+-1", 1}, {"- 1", 1}, {"+", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string value = c.stored;
    const TVideoFormats preset =
        CatalogueWith("[VideoFormat0]\nEdit=" + value + "\nChannels=" + value + "\n").LoadPreset(0);
    EXPECT_EQ(preset.Edit, c.expected);
    EXPECT_EQ(preset.Channels, c.expected);
  }
}

TEST_F(PresetCatalogueTest, StoredChannelsOutsideTheListSelectNoEntry) {
  const std::vector<std::string> channels = {"Mono", "Stereo"};
  struct Case {
    const char* stored;
    int entry;
  };
  // The range is not checked on loading but on lookup: a stored 2 loads as 2 and finds no entry in
  // a list of two. "junk" takes the other path: it already loads as the default 1, which is the
  // second entry.
  const Case cases[] = {{"0", 0}, {"1", 1}, {"2", -1}, {"-1", -1}, {"junk", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const TVideoFormats preset =
        CatalogueWith(std::string("[VideoFormat0]\nChannels=") + c.stored + "\n").LoadPreset(0);
    EXPECT_EQ(FindChannelEntry(preset.Channels, channels.size()), c.entry);
  }
}

TEST_F(PresetCatalogueTest, DamagedFileReadsAsDefaults) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 generator(20240611);
  std::string garbage(64 * 1024, '\0');
  for (char& byte : garbage) byte = static_cast<char>(generator() & 0xff);
  const std::string texts[] = {
      garbage,
      // A valid start cut short by a zero byte and garbage.
      std::string("[Options]\nFormatNum=5\n[VideoFormat0]\nEdit=abc\nChannels=x\nTitle=A") +
          std::string(1, '\0') + garbage,
      "[VideoFormat0\nTitle=Unclosed\n=no key\n[\n]\n\xff\xfe[Options]\n",
  };
  for (const std::string& text : texts) {
    const PresetCatalogue catalogue = CatalogueWith(text);
    const std::vector<std::string> titles = catalogue.LoadPresetTitles();
    // The second text announces five presets but has one section before the zero byte, so more
    // than one title would mean that the count was believed without its sections.
    EXPECT_LE(titles.size(), 1u);
    const TVideoFormats preset = catalogue.LoadPreset(0);
    // Holds for the second text as well, where both keys are present but hold no number.
    EXPECT_EQ(preset.Edit, 1);
    EXPECT_EQ(preset.Channels, 1);
    // Writing over a damaged file still gives a readable preset.
    catalogue.SavePresetValues(0, "640 x 480", "1000k", "25", "128k", "48000", 0);
    // The saved values must be found again by the same reader, so the section has to end up where
    // the damage does not hide it. Channels was saved as 0, which the default could not produce.
    EXPECT_EQ(catalogue.LoadPreset(0).FrameSize, "640 x 480");
    EXPECT_EQ(catalogue.LoadPreset(0).Channels, 0);
  }
}

// --- Factory values ---

TEST_F(PresetCatalogueTest, DefaultsComeFromTheDefaultsFileOnly) {
  // Preset 1 has different values in the two files, so an answer tells which file it came from:
  // 368 x 208 is the settings', 480 x 272 the defaults'. Section and key of preset 0 are in lower
  // case to show that letter case is ignored in this file too.
  const PresetCatalogue catalogue =
      CatalogueWith(kTwoPresets,
                    "[VideoFormat1]\nFrameSize=480 x 272\nVideoBitrate=768k\nFramerate=23.976\n"
                    "AudioBitrate=128k\nSampleBitrate=48000\nChannels=1\n"
                    "[videoformat0]\nframesize=176 x 144\n");
  TVideoFormats preset = catalogue.LoadPreset(1);
  // Overwrites the picture fields of the preset passed in and leaves the others as LoadPreset
  // filled them.
  catalogue.LoadVideoDefaults(1, preset);
  EXPECT_EQ(preset.FrameSize, "480 x 272");
  EXPECT_EQ(preset.VideoBitrate, "768k");
  EXPECT_EQ(preset.Framerate, "23.976");
  EXPECT_EQ(preset.AudioBitrate, "96k");  // sound untouched by the video defaults
  EXPECT_EQ(preset.Channels, 0);

  // The sound fields follow in a call of their own; only now does 96k give way to 128k.
  catalogue.LoadAudioDefaults(1, preset);
  EXPECT_EQ(preset.AudioBitrate, "128k");
  EXPECT_EQ(preset.SampleBitrate, "48000");
  EXPECT_EQ(preset.Channels, 1);
  EXPECT_EQ(preset.VideoFormat, "h264");  // the definition stays
  EXPECT_EQ(preset.Edit, 0);

  // Keys the defaults file lacks read as the defaults, not as the settings.
  TVideoFormats first = catalogue.LoadPreset(0);
  // The defaults file has nothing but a frame size for preset 0. The bitrate of 768k loaded from
  // the settings must therefore become empty; keeping it would pass off a user's value as a
  // factory one.
  catalogue.LoadVideoDefaults(0, first);
  catalogue.LoadAudioDefaults(0, first);
  EXPECT_EQ(first.FrameSize, "176 x 144");
  EXPECT_EQ(first.VideoBitrate, "");
  EXPECT_EQ(first.AudioBitrate, "");
  EXPECT_EQ(first.Channels, 1);
}

TEST_F(PresetCatalogueTest, MissingDefaultsFileGivesEmptyTextsAndChannelOne) {
  const PresetCatalogue catalogue = CatalogueWith(kTwoPresets);
  TVideoFormats preset = catalogue.LoadPreset(1);
  // The preset starts out filled from the settings, so the empty texts below show that the fields
  // are reset and not just left alone.
  catalogue.LoadVideoDefaults(1, preset);
  catalogue.LoadAudioDefaults(1, preset);
  EXPECT_EQ(preset.FrameSize, "");
  EXPECT_EQ(preset.VideoBitrate, "");
  EXPECT_EQ(preset.Framerate, "");
  EXPECT_EQ(preset.AudioBitrate, "");
  EXPECT_EQ(preset.SampleBitrate, "");
  EXPECT_EQ(preset.Channels, 1);
  // Reading defaults must not create the file.
  EXPECT_FALSE(fs::exists(folder_ / "VideoFormat.dat"));
}

// --- Writing ---

TEST_F(PresetCatalogueTest, SavedValuesReadBackAndTheDefinitionStays) {
  const PresetCatalogue catalogue = CatalogueWith(kTwoPresets);
  // Taken from the file before the save, so that the comparison below also covers the fields
  // SavePresetValues has no parameter for, such as the codecs and the file type.
  const TVideoFormats before = catalogue.LoadPreset(1);
  catalogue.SavePresetValues(1, "Same as source file", "1500k", "25", "160k", "48000", 1);

  TVideoFormats expected = before;
  expected.FrameSize = "Same as source file";
  expected.VideoBitrate = "1500k";
  expected.Framerate = "25";
  expected.AudioBitrate = "160k";
  expected.SampleBitrate = "48000";
  expected.Channels = 1;
  EXPECT_EQ(catalogue.LoadPreset(1), expected);
  // The neighbouring preset and the titles must come through a save of preset 1 unchanged.
  EXPECT_EQ(catalogue.LoadPreset(0).FrameSize, "320 x 240");
  EXPECT_EQ(catalogue.LoadPresetTitles(), (std::vector<std::string>{"iPod Video", "PSP Video"}));
}

TEST_F(PresetCatalogueTest, SavingMakesAMissingFileAndSection) {
  const PresetCatalogue catalogue = Catalogue();
  // Neither the file nor the sections 0 to 2 exist at this point; the save has to create the file
  // and write section 3 on its own.
  catalogue.SavePresetValues(3, "640 x 480", "1000k", "30", "128k", "44100", 0);
  TVideoFormats expected{};
  expected.FrameSize = "640 x 480";
  expected.VideoBitrate = "1000k";
  expected.Framerate = "30";
  expected.AudioBitrate = "128k";
  expected.SampleBitrate = "44100";
  expected.Channels = 0;
  EXPECT_EQ(catalogue.LoadPreset(3), expected);
  EXPECT_TRUE(catalogue.LoadPresetTitles().empty());  // FormatNum is never written
  // One entry in the folder means that no temporary file remains and that no defaults file was
  // made.
  EXPECT_EQ(FolderEntries(folder_.Path()), (std::set<std::string>{"Kestrune.ini"}));
}

TEST_F(PresetCatalogueTest, SavingKeepsTheRestOfTheFile) {
  // Holds what a plain map of keys and values would lose: comments, blank lines, a key that occurs
  // twice in one section, a key that belongs to no preset field, and a section and key in unusual
  // letter case.
  const std::string original =
      "; Ombrel MP4 Converter settings\n"
      "; edited by hand\n"
      "\n"
      "[Options]\n"
      "FormatNum=2\n"
      "# the folder of the last conversion\n"
      "RecentOutputFolder=/home/user/Videos/Übersicht\n"
      "Language=en\n"
      "[Recent]\n"
      "File=/home/user/a.avi\n"
      "File=/home/user/b.avi\n"
      "[VideoFormat0]\n"
      "Title=iPod Video\n"
      "FrameSize=320 x 240\n"
      "Custom=keep me\n"
      "; the preset being changed\n"
      "[videoformat1]\n"
      "Title=PSP Video\n"
      "framesize=368 x 208\n"
      "; a comment inside the section\n"
      "VideoBitrate=512k\n"
      "Edit=0\n"
      "\n"
      "; closing remark\n";
  const PresetCatalogue catalogue = CatalogueWith(original);
  catalogue.SavePresetValues(1, "480 x 272", "768k", "29.97", "96k", "24000", 0);

  const std::string saved = ReadAll(folder_ / "Kestrune.ini");
  // The expected order of lines after the save. Blank lines are not listed, so their number is
  // left open. Keys that were present change in place and keep their spelling; the missing ones
  // follow Edit, ahead of the closing remark.
  const std::vector<std::string> kept = {
      "; Ombrel MP4 Converter settings",
      "; edited by hand",
      "[Options]",
      "FormatNum=2",
      "# the folder of the last conversion",
      "RecentOutputFolder=/home/user/Videos/Übersicht",
      "Language=en",
      "[Recent]",
      "File=/home/user/a.avi",
      "File=/home/user/b.avi",
      "[VideoFormat0]",
      "Title=iPod Video",
      "FrameSize=320 x 240",
      "Custom=keep me",
      "; the preset being changed",
      "[videoformat1]",
      "Title=PSP Video",
      "framesize=480 x 272",  // changed where it stood
      "; a comment inside the section",
      "VideoBitrate=768k",
      "Edit=0",
      "Framerate=29.97",  // new keys at the end of the section
      "AudioBitrate=96k",
      "SampleBitrate=24000",
      "Channels=0",
      "; closing remark",
  };
  EXPECT_TRUE(KeepsLinesInOrder(Lines(saved), kept)) << saved;
  // One section per preset, one value per key.
  const std::vector<std::string> lines = Lines(saved);
  EXPECT_EQ(std::ranges::count(lines, "[videoformat1]"), 1);
  // Two is one line for each preset: FrameSize in the first and framesize in the second. A third
  // would mean that the save had added the key in its usual spelling next to the lower-case one.
  EXPECT_EQ(std::ranges::count_if(lines,
                                  [](const std::string& line) {
                                    return line.starts_with("framesize=") ||
                                           line.starts_with("FrameSize=");
                                  }),
            2);
  EXPECT_EQ(catalogue.LoadPreset(1).FrameSize, "480 x 272");
  EXPECT_EQ(catalogue.LoadPreset(1).Edit, 0);
}

TEST_F(PresetCatalogueTest, SavingTwiceGivesTheSameFile) {
  // The comment at the end of the text makes the comparison sharper: if a save moved trailing
  // lines or added blank ones, the second save would change the file again.
  const PresetCatalogue catalogue = CatalogueWith(std::string(kTwoPresets) + "; end\n");
  catalogue.SavePresetValues(0, "640 x 480", "1000k", "25", "128k", "44100", 1);
  const std::string once = ReadAll(folder_ / "Kestrune.ini");
  catalogue.SavePresetValues(0, "640 x 480", "1000k", "25", "128k", "44100", 1);
  EXPECT_EQ(ReadAll(folder_ / "Kestrune.ini"), once);
}

TEST_F(PresetCatalogueTest, SavedValuesStayOnOneLine) {
  const PresetCatalogue catalogue = CatalogueWith(kTwoPresets);
  // Written as it stands, this value would put an [Options] line and a count of 0 into the file.
  // The line breaks have to become blanks, which keeps the two titles and makes the text read back
  // as one value.
  catalogue.SavePresetValues(0, "320 x 240\n[Options]\nFormatNum=0", "768k", "25", "128k", "44100",
                             1);
  EXPECT_EQ(catalogue.LoadPresetTitles().size(), 2u);
  EXPECT_EQ(catalogue.LoadPreset(0).FrameSize, "320 x 240 [Options] FormatNum=0");
}

TEST_F(PresetCatalogueTest, NoPresetChosenWritesNothing) {
  const PresetCatalogue catalogue = CatalogueWith(kTwoPresets);
  // -1 stands for no chosen preset. The file must stay the same to the byte, so not even a rewrite
  // with equal content but other spacing would pass.
  catalogue.SavePresetValues(-1, "640 x 480", "1000k", "25", "128k", "44100", 1);
  EXPECT_EQ(ReadAll(folder_ / "Kestrune.ini"), kTwoPresets);
}

TEST_F(PresetCatalogueTest, SavingThroughALinkWritesItsTarget) {
  folder_.WriteFile("real.ini", kTwoPresets);
  // The target is relative and is resolved from the link's own folder. Renaming a new file onto
  // the link's path would replace the link itself, so a save that works by renaming has to follow
  // the link first; the two checks below cover the link and its target.
  fs::create_symlink("real.ini", folder_ / "Kestrune.ini");
  const PresetCatalogue catalogue = Catalogue();
  catalogue.SavePresetValues(0, "640 x 480", "1000k", "25", "128k", "44100", 1);
  EXPECT_TRUE(fs::is_symlink(folder_ / "Kestrune.ini"));
  EXPECT_NE(ReadAll(folder_ / "real.ini").find("FrameSize=640 x 480"), std::string::npos);
}

TEST_F(PresetCatalogueTest, SavingKeepsTheFilePermissions) {
  const PresetCatalogue catalogue = CatalogueWith(kTwoPresets);
  // This is mode 0640. A new file under the common umask of 022 would get 0644, so a save that
  // replaces the file without carrying the mode over would show.
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(folder_ / "Kestrune.ini", mode);
  catalogue.SavePresetValues(0, "640 x 480", "1000k", "25", "128k", "44100", 1);
  EXPECT_EQ(fs::status(folder_ / "Kestrune.ini").permissions(), mode);
}

// Files may grow to no more than limit bytes while it lives: writing beyond
// fails as on a full disk.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored before the limit is lowered, because its default action ends the process;
  // when it is ignored, a write beyond the limit fails with an error instead. Only the soft limit
  // is lowered: an unprivileged process may raise it again up to the hard limit, which the
  // destructor needs.
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // A copy would restore the limit and the handler a second time, possibly while the first object
  // still needs them.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // Undoes the steps in reverse, so the signal stays ignored for as long as the low limit is in
  // force.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

// Three ways for a save to fail, with the same demands on each: a SettingsWriteError that names
// the file and gives a cause, an unchanged folder and, where there was a settings file, its old
// content.
TEST_F(PresetCatalogueTest, FailedWriteNamesTheFileAndLeavesTheOldOne) {
  struct Case {
    const char* name;
    std::function<fs::path(const TempFolder&)> settingsFile;  // the file to write
    bool diskFull;                                            // while writing
  };
  const Case cases[] = {
      {"missing folder", [](const TempFolder& t) { return t / "gone" / "Kestrune.ini"; }, {}},
      {"a folder in the way",
       [](const TempFolder& t) {
         fs::create_directory(t / "Kestrune.ini");
         return t / "Kestrune.ini";
       },
       false},
      {"full disk",
       [](const TempFolder& t) {
         t.WriteFile("Kestrune.ini", kTwoPresets);
         return t / "Kestrune.ini";
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that the entries compared below cannot come from the case
    // before.
    const TempFolder folder;
    const fs::path settings = c.settingsFile(folder);
    // Taken after settingsFile has set up its case, so the file or folder it made belongs to the
    // expected state.
    const std::set<std::string> entries = FolderEntries(folder.Path());
    const std::string before = fs::is_regular_file(settings) ? ReadAll(settings) : "";
    const PresetCatalogue catalogue(settings, folder / "VideoFormat.dat");
    std::optional<FileSizeLimit> limit;
    // 100 bytes is less than the text of kTwoPresets, so a complete new settings file cannot be
    // written. The limit applies to the whole process, which is why it starts only after the
    // set-up has written its own file.
    if (c.diskFull) limit.emplace(100);
    try {
      catalogue.SavePresetValues(1, "480 x 272", "768k", "29.97", "96k", "24000", 0);
      // Reached when the save did not throw. It records the failure and goes on, so the checks
      // after the catch still run.
      ADD_FAILURE() << "no SettingsWriteError";
    } catch (const SettingsWriteError& error) {
      const std::string message = error.what();
      EXPECT_TRUE(message.starts_with("Cannot write the settings file " + settings.string() + ": "))
          << message;
      // The message must be longer than its fixed beginning, so some cause follows the colon; its
      // wording depends on the system and is left open.
      EXPECT_GT(message.size(),
                ("Cannot write the settings file " + settings.string() + ": ").size());
    }
    // Lifts the limit before the results are examined, so that it affects nothing but the save.
    limit.reset();
    EXPECT_EQ(FolderEntries(folder.Path()), entries);  // no temporary file left
    // The cases with a missing folder or a folder in the way have no old content to compare.
    if (fs::is_regular_file(settings)) {
      EXPECT_EQ(ReadAll(settings), before);
    }
  }
}

TEST_F(PresetCatalogueTest, ReadOnlyFolderRaisesAndKeepsTheFile) {
  // The superuser may write into the folder whatever its mode, so the save would succeed and the
  // test would fail for no reason.
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
  const PresetCatalogue catalogue = CatalogueWith(kTwoPresets);
  // The folder can still be listed and its files opened, but no entry can be added, renamed or
  // removed. The mode of the settings file itself is not changed here, so the expected error comes
  // from the save needing to write to the folder.
  fs::permissions(folder_.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(catalogue.SavePresetValues(0, "640 x 480", "1000k", "25", "128k", "44100", 1),
               SettingsWriteError);
  // Given back before the checks, and before the folder has to be emptied at the end of the test,
  // which needs write permission.
  fs::permissions(folder_.Path(), fs::perms::owner_all);
  EXPECT_EQ(ReadAll(folder_ / "Kestrune.ini"), kTwoPresets);
  EXPECT_EQ(FolderEntries(folder_.Path()), (std::set<std::string>{"Kestrune.ini"}));
}

}  // namespace
}  // namespace ombrel
