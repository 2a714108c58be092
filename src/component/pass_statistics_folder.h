// The folder where a task's two passes keep the encoder's statistics: under
// the user's cache folder, locked while its task lives, removed with it; a
// folder left by a program that was killed is removed by the next one.
#pragma once

#include <filesystem>

#include "media/unique_fd.h"

namespace ombrel {

class PassStatisticsFolder {
 public:
  // Chooses a new name under $XDG_CACHE_HOME/Ombrel/passes (else
  // ~/.cache/..., else the temporary folder); nothing is made yet.
  PassStatisticsFolder();
  PassStatisticsFolder(const PassStatisticsFolder&) = delete;
  PassStatisticsFolder& operator=(const PassStatisticsFolder&) = delete;
  // Removes the folder and what is in it.
  ~PassStatisticsFolder();

  const std::filesystem::path& Path() const { return path_; }

  // Makes the folder and takes its lock, after removing the folders whose
  // lock nobody holds. Raises FFMpegException when it cannot be made.
  void Make();

 private:
  std::filesystem::path path_;
  UniqueFd lock_;
};

}  // namespace ombrel
