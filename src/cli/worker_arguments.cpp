/*
 * Carries one planned file across a process start: WorkerArguments writes the run's options and
 * the order as an argument list, and WorkerOrderOf takes the order back out of the command line
 * parsed from it. The two must agree on which parts may be absent, so a switch added to one needs
 * its counterpart in the other.
 */
#include "cli/worker_arguments.h"

#include <optional>

#include "cli/log_levels.h"
#include "cli/usage_error.h"

namespace ombrel::cli {
namespace {

void Add(std::vector<std::string>& arguments, const char* option,
         const std::optional<std::string>& value) {
  // An option without a value is left out entirely; one with an empty value is still passed, as an
  // empty argument.
  if (!value) return;
  arguments.push_back(option);
  arguments.push_back(*value);
}

void AddOverrides(std::vector<std::string>& arguments, const ValueOverrides& overrides) {
  Add(arguments, "--frame-size", overrides.frameSize);
  Add(arguments, "--video-bitrate", overrides.videoBitrate);
  Add(arguments, "--frame-rate", overrides.frameRate);
  Add(arguments, "--audio-bitrate", overrides.audioBitrate);
  Add(arguments, "--sample-rate", overrides.sampleRate);
  Add(arguments, "--channels", overrides.channels);
  Add(arguments, "--target-size", overrides.targetSize);
}

}  // namespace

std::vector<std::string> WorkerArguments(const std::string& program, const CommandLine& line,
                                         int preset, const WorkerOrder& order) {
  std::vector<std::string> arguments = {program, "--worker", "--preset", std::to_string(preset)};
  if (line.configDir) Add(arguments, "--config-dir", line.configDir->string());
  AddOverrides(arguments, line.overrides);
  Add(arguments, "--output-folder", line.outputFolder);
  if (line.overwrite) arguments.push_back("--overwrite");
  for (const std::string& option : line.engineOptions) Add(arguments, "--option", option);
  Add(arguments, "--log-level", std::string(LogLevelName(line.logLevel)));
  Add(arguments, "--worker-input-path", order.inputPath.string());
  if (!order.inputFormat.empty()) Add(arguments, "--worker-input-format", order.inputFormat);
  Add(arguments, "--worker-output", order.output.string());
  // The input comes last, behind "--", so that a name such as "-clip.mp4" is not taken for a
  // switch.
  arguments.push_back("--");
  arguments.push_back(order.input);
  return arguments;
}

WorkerOrder WorkerOrderOf(const CommandLine& line) {
  const WorkerSwitches& worker = line.worker;
  // The input format is not demanded here, because WorkerArguments leaves its switch out when the
  // probe forced none.
  if (line.files.size() != 1 || !worker.inputPath || !worker.output) {
    throw UsageError(
        "a worker converts one file, given with the file its probe opened and "
        "its output");
  }
  return {line.files.front(), *worker.inputPath, worker.inputFormat, *worker.output};
}

}  // namespace ombrel::cli
