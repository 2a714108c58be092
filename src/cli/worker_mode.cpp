#include "cli/worker_mode.h"

#include <QCoreApplication>
#include <csignal>
#include <iostream>

#include "cli/convert_command.h"
#include "cli/display_text.h"
#include "cli/json_reporter.h"
#include "cli/usage_error.h"
#include "cli/worker_arguments.h"
#include "cli/worker_conversion.h"

namespace ombrel::cli {

namespace {

// The file's result when its settings no longer hold (its output folder
// went since the parent checked them): the parent tells the reason, not an
// unexplained end of its worker.
int RefuseFile(const WorkerOrder& order, const std::string& reason, RunReporter& reporter) {
  FileJob job;
  job.input = order.input;
  job.state = JobState::kFailed;
  job.message = RefusalLine(order.input, reason);
  reporter.Refused(job);
  return kExitFailed;
}

}  // namespace

int RunWorker(const CommandLine& line, const PresetCatalogue& catalogue, int& argc, char** argv) {
  const WorkerOrder order = WorkerOrderOf(line);
  // A line the parent can no longer read is lost; the worker ends with the
  // parent (WorkerProcess), not at a write.
  std::signal(SIGPIPE, SIG_IGN);
  JsonReporter reporter(std::cout, InvalidBytes::kEscape);
  RunSettings settings;
  try {
    settings = RunSettingsFor(line, catalogue);
  } catch (const UsageError& error) {
    return RefuseFile(order, error.what(), reporter);
  }
  const QCoreApplication application(argc, argv);
  WorkerConversion conversion(std::move(settings), reporter);
  return conversion.Run(order);
}

}  // namespace ombrel::cli
