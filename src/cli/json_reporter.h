// Reporting for scripts: one JSON object per line on standard output, with
// an "event" field: "start" (first the run's, then one per file),
// "watching" (a watch has begun),
// "progress", "log", "result" and "summary"; --info writes the run's start
// and "info" events (cli/track_listing). docs/cli-json.md is their
// contract; a change to a field there changes kJsonContractVersion.
#pragma once

#include <ostream>

#include "cli/json_line.h"
#include "cli/run_reporter.h"

namespace ombrel::cli {

// The version of the contract, in the run's start event.
inline constexpr int kJsonContractVersion = 4;

class JsonReporter : public RunReporter {
 public:
  explicit JsonReporter(std::ostream& out, InvalidBytes invalid = InvalidBytes::kReplace)
      : out_(out), invalid_(invalid) {}

  void Began() override;
  void Watching(const std::string& folder, const std::string& mode,
                const std::filesystem::path& state) override;
  void Refused(const FileJob& job) override;
  void Started(const FileJob& job) override;
  void Progressed(const FileJob& job) override;
  void Ended(const FileJob& job) override;
  void Logged(const FileJob* job, TLogLevel level, const std::string& text) override;
  void Finished(const std::vector<FileJob>& jobs, const RunEnd& end) override;

 private:
  void Write(const std::string& object);

  std::ostream& out_;
  InvalidBytes invalid_;
};

}  // namespace ombrel::cli
