/*
 * Runs ombrel-convert for one file and one preset in a prepared work folder and sorts the ending
 * into a ConversionOutcome. The constructor lays out the settings and home folders that the later
 * runs rely on. Convert empties the preset's output folder, starts the process and waits up to the
 * time limit; a finished run goes to Classify, a run still going goes to HangKind.
 * SoundOnlyPresets asks the same program for its preset list instead of keeping a list here.
 */
#include "preset_conversion.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "conversion_result.h"
#include "convert_process.h"
#include "process_tree_cpu.h"

namespace ombrel::fuzz {
namespace {

namespace fs = std::filesystem;
using testing::ConvertProcess;
using testing::ProcessOutput;

// How long a hung run is watched to tell waiting from working, and the
// processor time below which it was waiting.
constexpr auto kHangWatch = std::chrono::seconds(3);
// Over the three seconds of kHangWatch this is a tenth of one processor.
constexpr double kWaitingCpuSeconds = 0.3;

// A plain text search in the captured standard error; one mark is enough.
bool HoldsSanitizerReport(const std::string& errors) {
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                           "UndefinedBehaviorSanitizer", "AddressSanitizer:DEADLYSIGNAL"}) {
    if (errors.find(mark) != std::string::npos) return true;
  }
  return false;
}

// A worker that a signal or an abort ended is reported by its owner so.
bool WorkerEndedUnexpectedly(const std::string& message) {
  return message.find("ended unexpectedly") != std::string::npos;
}

// The result line is copied first and overruled last: a run that reported "converted" still
// becomes "crashed" when a signal ended it or a sanitizer wrote a report. Message, warnings and
// output stay as reported.
void Classify(const ProcessOutput& run, ConversionOutcome& outcome) {
  const testing::ConversionResult result = testing::ResultOf(run);
  outcome.result = result.result.empty() ? "no result" : result.result;
  outcome.message = result.message;
  outcome.warnings = result.warnings;
  outcome.output = result.output;
  outcome.exitCode = run.exitCode;
  outcome.endSignal = run.endSignal;
  outcome.sanitizerReport = HoldsSanitizerReport(run.errors);
  if (run.endSignal != 0 || outcome.sanitizerReport || WorkerEndedUnexpectedly(result.message)) {
    outcome.result = "crashed";
  }
}

// Takes two readings of the whole process tree and compares the growth, so that time used before
// the limit does not count. A tree going from 12.4 s to 12.5 s is "waiting", one going to 15.4 s
// is "busy". The call blocks for the length of the watch.
std::string HangKind(const ConvertProcess& process) {
  const double before = TreeCpuSeconds(process.Pid());
  std::this_thread::sleep_for(kHangWatch);
  return TreeCpuSeconds(process.Pid()) - before < kWaitingCpuSeconds ? "waiting" : "busy";
}

fs::path ConfigFolder(const fs::path& workFolder) { return workFolder / "config"; }
fs::path HomeFolder(const fs::path& workFolder) { return workFolder / "home"; }

}  // namespace

ConversionSandbox::ConversionSandbox(const fs::path& workFolder) : workFolder_(workFolder) {
  fs::create_directories(ConfigFolder(workFolder_));
  fs::create_directories(HomeFolder(workFolder_));
  for (const char* name : {"Kestrune.ini", "VideoFormat.dat"}) {
    // Overwriting lets a work folder be used again and start from the delivered settings, whatever
    // an earlier run left in them.
    fs::copy_file(fs::path(OMBREL_DATA_DIR) / name, ConfigFolder(workFolder_) / name,
                  fs::copy_options::overwrite_existing);
  }
}

fs::path ConversionSandbox::OutputFolder(int preset) const {
  return workFolder_ / ("preset-" + std::to_string(preset));
}

std::vector<std::string> ConversionSandbox::Environment() const {
  const std::string home = HomeFolder(workFolder_).string();
  std::vector<std::string> lines = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                    "XDG_STATE_HOME=" + home + "/.local/state",
                                    "XDG_CACHE_HOME=" + home + "/.cache"};
  // Each report with its stack; the caller's own choice wins.
  if (std::getenv("UBSAN_OPTIONS") == nullptr) {
    // halt_on_error ends the process at its first undefined behaviour report; without it the run
    // would go on after the message.
    lines.emplace_back("UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1");
  }
  return lines;
}

ConversionOutcome ConversionSandbox::Convert(const fs::path& file, int preset,
                                             std::chrono::seconds timeLimit) const {
  const fs::path outputFolder = OutputFolder(preset);
  // Clears what an earlier run with this preset left, so that what is found here afterwards comes
  // from this run.
  fs::remove_all(outputFolder);
  fs::create_directories(outputFolder);
  ConversionOutcome outcome;
  outcome.preset = preset;
  outcome.errorLog = workFolder_ / ("preset-" + std::to_string(preset) + ".stderr");
  const auto started = std::chrono::steady_clock::now();
  ConvertProcess process({"--config-dir", ConfigFolder(workFolder_).string(), "--json", "--preset",
                          std::to_string(preset), "--output-folder", outputFolder.string(),
                          "--overwrite", "--jobs", "1", fs::absolute(file).string()},
                         Environment(), workFolder_);
  const std::optional<ProcessOutput> run = process.FinishWithin(timeLimit);
  if (!run) {
    outcome.result = "hung";
    outcome.hangKind = HangKind(process);
  } else {
    Classify(*run, outcome);
    std::ofstream(outcome.errorLog, std::ios::binary) << run->errors;
  }
  // For a hung run this includes the time HangKind spent watching.
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return outcome;
}

std::set<int> ConversionSandbox::SoundOnlyPresets() const {
  ConvertProcess listing({"--list-presets"}, Environment(), workFolder_);
  std::set<int> soundOnly;
  for (const std::string& line : listing.Finish().OutLines()) {
    std::istringstream fields(line);
    std::string number;
    std::string group;
    std::string title;
    // Fields are split at tabs: number, group, then the rest of the line as title. A line with
    // fewer fields is passed over, and the number is converted only once the title has matched.
    if (std::getline(fields, number, '\t') && std::getline(fields, group, '\t') &&
        std::getline(fields, title) && title.starts_with("Audio only")) {
      soundOnly.insert(std::stoi(number));
    }
  }
  return soundOnly;
}

}  // namespace ombrel::fuzz
