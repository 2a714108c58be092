/*
 * Reads numbered preset sections out of two INI files that share the same section and key names,
 * and writes the user's values back to one of them. Each call parses its file afresh, so a later
 * call sees what an earlier save wrote. Reading falls back to defaults for whatever is missing,
 * while saving raises an error, because a save rewrites the whole file from what was loaded.
 */
#include "presets/preset_catalogue.h"

#include <string_view>
#include <utility>

#include "presets/file_replacement.h"
#include "presets/ini_document.h"

namespace ombrel {
namespace {

const std::string kOptionsSection = "Options";
const std::string kFormatNumKey = "FormatNum";
const std::string kTitleKey = "Title";
const std::string kVideoFormatKey = "VideoFormat";
const std::string kAudioFormatKey = "AudioFormat";
const std::string kIsPspKey = "IsPSP";
const std::string kEditKey = "Edit";
const std::string kFileTypeKey = "FileType";
const std::string kFrameSizeKey = "FrameSize";
const std::string kVideoBitrateKey = "VideoBitrate";
const std::string kFramerateKey = "Framerate";
const std::string kAudioBitrateKey = "AudioBitrate";
const std::string kSampleBitrateKey = "SampleBitrate";
const std::string kChannelsKey = "Channels";

// Taken when the key is missing and also when its text is no integer.
constexpr int kDefaultEdit = 1;
constexpr int kDefaultChannels = 1;

std::string ReadText(const IniDocument& file, const std::string& section, const std::string& key) {
  return file.Text(section, key, "");
}

// Words the delivered settings files have always misspelt in their titles
// ("Quanlity", the device maker Archos as "Archor"): shown as they should
// be, while the files keep what they hold.
struct Misspelling {
  std::string_view misspelt;
  std::string_view mended;
};
// The second entry includes the word after the name, so "Archor" followed by anything else stays
// as stored.
constexpr Misspelling kMisspellings[] = {{"Quanlity", "Quality"}, {"Archor Video", "Archos Video"}};

std::string MendedTitle(std::string title) {
  for (const auto& [misspelt, mended] : kMisspellings) {
    // The search resumes behind the mended word, so a replacement is not scanned again. In "High
    // Quanlity" the match is at 5, the 7 letters of "Quality" go in, and the next search starts at
    // 12.
    for (size_t at = title.find(misspelt); at != std::string::npos;
         at = title.find(misspelt, at + mended.size())) {
      title.replace(at, misspelt.size(), mended);
    }
  }
  return title;
}

}  // namespace

// Numbering starts at 0, so the first preset is "VideoFormat0".
std::string PresetSectionName(int n) { return "VideoFormat" + std::to_string(n); }

PresetCatalogue::PresetCatalogue(std::filesystem::path settingsFile,
                                 std::filesystem::path defaultsFile)
    : settingsFile_(std::move(settingsFile)), defaultsFile_(std::move(defaultsFile)) {}

std::vector<std::string> PresetCatalogue::LoadPresetTitles() const {
  const IniDocument settings = IniDocument::Read(settingsFile_);
  const int count = settings.Integer(kOptionsSection, kFormatNumKey, 0);
  std::vector<std::string> titles;
  // Both conditions are needed: with FormatNum 5 and sections 0, 1 and 3 the list holds two
  // titles, and section 3 is not reached. Stopping at the gap, rather than skipping it, keeps a
  // title's index equal to its preset number.
  for (int n = 0; n < count && settings.HasSection(PresetSectionName(n)); ++n)
    titles.push_back(MendedTitle(ReadText(settings, PresetSectionName(n), kTitleKey)));
  return titles;
}

std::vector<std::string> PresetCatalogue::LoadPresetGroups() const {
  const IniDocument settings = IniDocument::Read(settingsFile_);
  const int count = settings.Integer(kOptionsSection, kFormatNumKey, 0);
  std::vector<std::string> groups;
  // Must stop under the same conditions as LoadPresetTitles, so that entry n of both lists means
  // the same preset.
  for (int n = 0; n < count && settings.HasSection(PresetSectionName(n)); ++n) {
    // The fallback serves only a missing key; a Group key stored with no value gives an empty
    // group name.
    groups.push_back(settings.Text(PresetSectionName(n), "Group", kClassicGroup));
  }
  return groups;
}

TVideoFormats PresetCatalogue::LoadPreset(int n) const {
  const IniDocument settings = IniDocument::Read(settingsFile_);
  const std::string section = PresetSectionName(n);
  TVideoFormats preset;
  preset.VideoFormat = ReadText(settings, section, kVideoFormatKey);
  preset.AudioFormat = ReadText(settings, section, kAudioFormatKey);
  preset.FrameSize = ReadText(settings, section, kFrameSizeKey);
  preset.VideoBitrate = ReadText(settings, section, kVideoBitrateKey);
  preset.Framerate = ReadText(settings, section, kFramerateKey);
  preset.AudioBitrate = ReadText(settings, section, kAudioBitrateKey);
  preset.SampleBitrate = ReadText(settings, section, kSampleBitrateKey);
  // Taken as stored, without a range check: it may lie outside the channel list, so look it up
  // with FindChannelEntry before using it as an index.
  preset.Channels = settings.Integer(section, kChannelsKey, kDefaultChannels);
  preset.IsPSP = ReadText(settings, section, kIsPspKey);
  preset.Level = ReadText(settings, section, "Level");
  preset.TargetSize = ReadText(settings, section, "TargetSize");
  preset.MaxFrameSize = ReadText(settings, section, "MaxFrameSize");
  preset.MaxFramerate = ReadText(settings, section, "MaxFramerate");
  preset.PassThrough = ReadText(settings, section, "PassThrough");
  preset.Edit = settings.Integer(section, kEditKey, kDefaultEdit);
  preset.FileType = ReadText(settings, section, kFileTypeKey);
  return preset;
}

// Starts from the factory file, not from the user's values. The three fields are overwritten even
// when that file lacks the section, and are then empty; the other fields of preset stay as the
// caller had them.
void PresetCatalogue::LoadVideoDefaults(int n, TVideoFormats& preset) const {
  const IniDocument defaults = IniDocument::Read(defaultsFile_);
  const std::string section = PresetSectionName(n);
  preset.FrameSize = ReadText(defaults, section, kFrameSizeKey);
  preset.VideoBitrate = ReadText(defaults, section, kVideoBitrateKey);
  preset.Framerate = ReadText(defaults, section, kFramerateKey);
}

void PresetCatalogue::LoadAudioDefaults(int n, TVideoFormats& preset) const {
  const IniDocument defaults = IniDocument::Read(defaultsFile_);
  const std::string section = PresetSectionName(n);
  preset.AudioBitrate = ReadText(defaults, section, kAudioBitrateKey);
  preset.SampleBitrate = ReadText(defaults, section, kSampleBitrateKey);
  // Unlike the two texts above, a missing factory value gives 1 here, not an empty text.
  preset.Channels = defaults.Integer(section, kChannelsKey, kDefaultChannels);
}

void PresetCatalogue::SavePresetValues(int n, const std::string& frameSize,
                                       const std::string& videoBitrate,
                                       const std::string& framerate,
                                       const std::string& audioBitrate,
                                       const std::string& sampleBitrate, int channelIndex) const {
  // Leaves before the file is opened, so having no preset selected cannot raise an error either.
  if (n < 0) return;
  // Load is used instead of Read because Read hides the error and would hand over an empty
  // document. A missing file is no error to Load: the save then starts from an empty document
  // holding just this section.
  IniDocument settings;
  // A file that exists but cannot be read is not replaced by one preset.
  if (std::error_code error = settings.Load(settingsFile_))
    throw SettingsWriteError(settingsFile_, error.message());
  const std::string section = PresetSectionName(n);
  // These calls change only the document in memory. Title and FormatNum are not touched, so the
  // mended spelling of a title does not reach the file, and saving a number beyond the count does
  // not add it to the lists.
  settings.SetText(section, kFrameSizeKey, frameSize);
  settings.SetText(section, kVideoBitrateKey, videoBitrate);
  settings.SetText(section, kFramerateKey, framerate);
  settings.SetText(section, kAudioBitrateKey, audioBitrate);
  settings.SetText(section, kSampleBitrateKey, sampleBitrate);
  settings.SetInteger(section, kChannelsKey, channelIndex);
  // All six values reach the disk in one replacement, so a failure cannot leave some of them new
  // and others old.
  if (std::error_code error = ReplaceFileContents(settingsFile_, settings.Contents()))
    throw SettingsWriteError(settingsFile_, error.message());
}

}  // namespace ombrel
