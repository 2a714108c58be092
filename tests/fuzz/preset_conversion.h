// The build's ombrel-convert run on one file with one preset, as a user's
// command line runs it (its worker process included), in a folder of its
// own with copies of the delivered settings and a home of its own: what
// its result line says, how its processes ended, and whether a sanitizer
// spoke.
#pragma once

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ombrel::fuzz {

struct ConversionOutcome {
  int preset = 0;
  // The result line's "converted", "incomplete", "failed" or "stopped";
  // "crashed" (a signal, a sanitizer report, a worker that ended
  // unexpectedly), "hung" (still running at the time limit) or "no result"
  // (the program ended without a result line).
  std::string result;
  std::string message;
  std::vector<std::string> warnings;  // the result line's
  std::filesystem::path output;       // empty when there is none
  double seconds = 0.0;               // wall-clock time of the run
  int exitCode = -1;                  // -1: a signal ended it, or it hung
  int endSignal = 0;
  bool sanitizerReport = false;
  // A hung run: "waiting" when its processes used (almost) no processor
  // time in the last seconds, else "busy".
  std::string hangKind;
  std::filesystem::path errorLog;  // its standard error, kept in the work folder
};

class ConversionSandbox {
 public:
  // Makes the settings and home folders in workFolder.
  explicit ConversionSandbox(const std::filesystem::path& workFolder);

  ConversionOutcome Convert(const std::filesystem::path& file, int preset,
                            std::chrono::seconds timeLimit) const;
  // The presets whose outputs hold sound alone (their titles begin with
  // "Audio only"), from --list-presets.
  std::set<int> SoundOnlyPresets() const;
  // Where a preset's outputs go.
  std::filesystem::path OutputFolder(int preset) const;

 private:
  std::vector<std::string> Environment() const;

  std::filesystem::path workFolder_;
};

}  // namespace ombrel::fuzz
