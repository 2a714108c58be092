#include "cli/worker_mode.h"

#include <QCoreApplication>
#include <csignal>
#include <iostream>

#include "cli/convert_command.h"
#include "cli/json_reporter.h"
#include "cli/worker_arguments.h"
#include "cli/worker_conversion.h"

namespace ombrel::cli {

int RunWorker(const CommandLine& line, const PresetCatalogue& catalogue, int& argc, char** argv) {
  const WorkerOrder order = WorkerOrderOf(line);
  // A line the parent can no longer read is lost; the worker ends with the
  // parent (WorkerProcess), not at a write.
  std::signal(SIGPIPE, SIG_IGN);
  RunSettings settings = RunSettingsFor(line, catalogue);
  const QCoreApplication application(argc, argv);
  JsonReporter reporter(std::cout, InvalidBytes::kEscape);
  WorkerConversion conversion(std::move(settings), reporter);
  return conversion.Run(order);
}

}  // namespace ombrel::cli
