// The presets of the settings file and their factory values. Every
// operation opens its file, reads or writes and closes it again; nothing is
// kept between calls. What a file lacks, or cannot be read, reads as the
// defaults: empty texts, Edit and Channels 1, no presets.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "presets/settings_write_error.h"
#include "presets/video_formats.h"

namespace ombrel {

// Name of the section of preset n, "VideoFormat<n>".
std::string PresetSectionName(int n);

inline constexpr char kClassicGroup[] = "Classic";

class PresetCatalogue {
 public:
  // settingsFile: the working copy (Kestrune.ini), read and written.
  // defaultsFile: the factory values (VideoFormat.dat), only read.
  PresetCatalogue(std::filesystem::path settingsFile, std::filesystem::path defaultsFile);

  // The titles of the presets 0 .. FormatNum-1 in order; a preset without a
  // title has an empty one. The list ends at the first preset whose section
  // is missing, so a count beyond the file's sections reads nothing more.
  std::vector<std::string> LoadPresetTitles() const;
  // The group of each of those presets (key "Group"): kClassicGroup for the
  // presets of the first players, without the key.
  std::vector<std::string> LoadPresetGroups() const;

  // Preset n of the settings file; a missing section gives the defaults.
  TVideoFormats LoadPreset(int n) const;

  // Replaces FrameSize, VideoBitrate and Framerate of preset with preset n's
  // factory values.
  void LoadVideoDefaults(int n, TVideoFormats& preset) const;
  // Replaces AudioBitrate, SampleBitrate and Channels of preset with preset
  // n's factory values.
  void LoadAudioDefaults(int n, TVideoFormats& preset) const;

  // Stores the values the user confirmed for preset n; the rest of the
  // settings file stays as it is. A negative n (no preset) writes nothing.
  // Raises SettingsWriteError when the file cannot be written; it then keeps
  // its old contents.
  void SavePresetValues(int n, const std::string& frameSize, const std::string& videoBitrate,
                        const std::string& framerate, const std::string& audioBitrate,
                        const std::string& sampleBitrate, int channelIndex) const;

  const std::filesystem::path& SettingsFile() const { return settingsFile_; }
  const std::filesystem::path& DefaultsFile() const { return defaultsFile_; }

 private:
  std::filesystem::path settingsFile_;
  std::filesystem::path defaultsFile_;
};

}  // namespace ombrel
