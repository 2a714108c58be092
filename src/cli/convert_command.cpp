#include "cli/convert_command.h"

#include <QCoreApplication>
#include <iostream>
#include <memory>

#include "cli/conversion_run.h"
#include "cli/json_reporter.h"
#include "cli/output_folder.h"
#include "cli/plain_reporter.h"
#include "cli/terminal_reporter.h"
#include "cli/terminal_size.h"
#include "cli/usage_error.h"
#include "cli/value_overrides.h"

namespace ombrel::cli {
namespace {

std::unique_ptr<RunReporter> ChooseReporter(bool json) {
  if (json) return std::make_unique<JsonReporter>(std::cout);
  if (OutputIsTerminal()) {
    return std::make_unique<TerminalReporter>(std::cout, std::cerr, TerminalColumns());
  }
  return std::make_unique<PlainReporter>(std::cout, std::cerr);
}

}  // namespace

RunSettings RunSettingsFor(const CommandLine& line, const PresetCatalogue& catalogue) {
  if (line.skipExisting && line.overwrite) {
    throw UsageError("--skip-existing and --overwrite exclude each other");
  }
  RunSettings settings;
  settings.plan = ChoosePreset(catalogue, line.preset, CheckedOverrides(line.overrides));
  ApplyTargetSize(settings.plan, line.overrides.targetSize);
  settings.output.folder = ChosenOutputFolder(line.outputFolder);
  settings.output.overwrite = line.overwrite;
  settings.skipExisting = line.skipExisting;
  settings.output.engineOptions = line.engineOptions;
  settings.jobs = line.jobs;
  settings.logLevel = line.logLevel;
  return settings;
}

int ConvertFiles(const CommandLine& line, const PresetCatalogue& catalogue, int& argc,
                 char** argv) {
  if (line.files.empty()) throw UsageError("no input file given (see --help)");
  RunSettings settings = RunSettingsFor(line, catalogue);
  for (const std::string& warning : settings.plan.warnings) {
    std::cerr << "warning: " << warning << std::endl;
  }
  const QCoreApplication application(argc, argv);
  const std::unique_ptr<RunReporter> reporter = ChooseReporter(line.json);
  ConversionRun run(std::move(settings), line, argv[0], *reporter);
  return run.Run(line.files);
}

}  // namespace ombrel::cli
