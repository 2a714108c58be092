// The four switches that say what happens once conversions end, as the
// settings file keeps them in section Options (written 1 or 0; any non-zero
// integer reads as on).
#pragma once

#include <filesystem>

namespace ombrel {

struct AfterFinishSettings {
  bool DelFileWhenCanceled = false;   // delete the target of a stopped task
  bool DeleteSourceWhenDone = false;  // move a converted source to the trash
  bool OpenFolderWhenDone = false;    // open each output folder when the run ends
  bool ShunDownWhenDone = false;      // power off when the run has ended

  bool operator==(const AfterFinishSettings&) const = default;
};

// A missing or damaged file, or a missing key, reads as off.
AfterFinishSettings ReadAfterFinishSettings(const std::filesystem::path& settingsFile);

// Writes the four keys; the rest of the file stays as it is. Raises
// SettingsWriteError when the file cannot be written (it then keeps its old
// contents).
void WriteAfterFinishSettings(const std::filesystem::path& settingsFile,
                              const AfterFinishSettings& settings);

}  // namespace ombrel
