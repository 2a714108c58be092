// The command line of ombrel-fuzz-file:
//   ombrel-fuzz-file [--presets 0,10,...] [--time-limit SECONDS]
//                    [--time-limits PRESET=SECONDS,...] --work DIR FILE
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace ombrel::fuzz {

// One preset of each group: MPEG-4, H.264 (the classic one), MPEG-1, H.264 at
// a constant quality, AV1, VP9, a copy and sound alone.
inline const std::vector<int> kPresetGroups = {0, 10, 16, 18, 21, 22, 28, 29};

struct FuzzArguments {
  std::filesystem::path file;
  // Where the settings, the home folder and the outputs go; made when
  // missing, its outputs removed once checked.
  std::filesystem::path workFolder;
  std::vector<int> presets = kPresetGroups;
  // A conversion still running after this long has hung; a preset of
  // timeLimits after its own time.
  std::chrono::seconds timeLimit{120};
  std::map<int, std::chrono::seconds> timeLimits;

  std::chrono::seconds TimeLimitOf(int preset) const;
};

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ArgumentError naming what is wrong.
FuzzArguments ReadFuzzArguments(const std::vector<std::string>& arguments);

}  // namespace ombrel::fuzz
