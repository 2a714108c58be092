/*
 * Turns a parsed command line into a run. The files come from the command line or a manifest, each
 * paired with its options and with the settings RunSettingsFor checks and builds; a watch takes
 * the options alone. Settings are built before the application object and the reporter, so a bad
 * value raises UsageError before a conversion starts. The application object is created ahead of
 * the run and outlives it, as the run needs its event loop.
 */
#include "cli/convert_command.h"

#include <QCoreApplication>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/conversion_run.h"
#include "cli/display_text.h"
#include "cli/json_reporter.h"
#include "cli/manifest.h"
#include "cli/option_check.h"
#include "cli/output_folder.h"
#include "cli/plain_reporter.h"
#include "cli/terminal_reporter.h"
#include "cli/terminal_size.h"
#include "cli/usage_error.h"
#include "cli/value_overrides.h"
#include "cli/watch_run.h"
#include "cli/watch_settings.h"

namespace ombrel::cli {
namespace {

// JSON wins over the terminal check, so asking for it gives the same format on a terminal and in a
// pipe.
std::unique_ptr<RunReporter> ChooseReporter(bool json) {
  if (json) return std::make_unique<JsonReporter>(std::cout);
  if (OutputIsTerminal()) {
    return std::make_unique<TerminalReporter>(std::cout, std::cerr, TerminalColumns());
  }
  return std::make_unique<PlainReporter>(std::cout, std::cerr);
}

// Warnings go to std::cerr, which keeps them out of JSON written to std::cout. where is put before
// each one and is empty for the command line.
void PrintWarnings(const RunSettings& settings, const std::string& where) {
  for (const std::string& warning : settings.plan.warnings) {
    std::cerr << TerminalSafe("warning: " + where + warning) << std::endl;
  }
}

std::vector<RunFile> CommandLineFiles(const CommandLine& line, const PresetCatalogue& catalogue) {
  if (line.files.empty()) throw UsageError("no input file given (see --help)");
  // One copy of the options and one of the settings serve all the files, so the warnings are
  // printed once and not per file.
  const auto shared = std::make_shared<const CommandLine>(line);
  const auto settings = std::make_shared<const RunSettings>(RunSettingsFor(line, catalogue));
  PrintWarnings(*settings, "");
  std::vector<RunFile> files;
  for (const std::string& file : line.files) files.push_back({file, shared, settings});
  return files;
}

std::vector<ManifestFile> ReadManifestNamed(const std::string& name, const CommandLine& line) {
  // "-" means standard input; a file of that name can still be given as "./-".
  if (name == "-") return ReadManifest(std::cin, line);
  std::ifstream manifest(name);
  if (!manifest) throw UsageError("the manifest cannot be read: " + name);
  return ReadManifest(manifest, line);
}

// Every line is checked before anything starts: a bad one ends the run.
std::vector<RunFile> ManifestFiles(const CommandLine& line, const PresetCatalogue& catalogue) {
  if (!line.files.empty()) throw UsageError("--manifest takes no files: the manifest lists them");
  std::vector<RunFile> files;
  for (ManifestFile& entry : ReadManifestNamed(*line.manifest, line)) {
    try {
      auto settings = std::make_shared<const RunSettings>(RunSettingsFor(entry.line, catalogue));
      // With an empty message, ManifestLineError gives just the prefix that ties a warning to its
      // line.
      PrintWarnings(*settings, ManifestLineError(entry.lineNumber, ""));
      // Copied out before the next statement moves entry.line away. The line must name at least
      // one file.
      std::string input = entry.line.files.front();
      files.push_back({std::move(input), std::make_shared<const CommandLine>(std::move(entry.line)),
                       std::move(settings)});
    } catch (const UsageError& error) {
      // Raised again with the number of the line, which the check of the values does not know.
      throw UsageError(ManifestLineError(entry.lineNumber, error.what()));
    }
  }
  return files;
}

}  // namespace

int WatchFolder(const CommandLine& line, const PresetCatalogue& catalogue, int& argc, char** argv) {
  WatchSettings watch = WatchSettingsOf(line);
  const auto settings = std::make_shared<const RunSettings>(RunSettingsFor(line, catalogue));
  PrintWarnings(*settings, "");
  const QCoreApplication application(argc, argv);
  const std::unique_ptr<RunReporter> reporter = ChooseReporter(line.json);
  // The input stays empty: a watch starts with options, not with a list of files.
  WatchRun run(std::move(watch), {"", std::make_shared<const CommandLine>(line), settings},
               *reporter, argv[0]);
  return run.Run();
}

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
  // An output left by a stop is not taken for a finished one, neither with --skip-existing nor in
  // a watch: it is converted again over the old file.
  settings.replaceStopped = line.skipExisting || WatchAsked(line);
  RefuseUnusableEngineOptions(line.engineOptions);
  settings.output.engineOptions = line.engineOptions;
  settings.jobs = line.jobs;
  settings.logLevel = line.logLevel;
  return settings;
}

int ConvertFiles(const CommandLine& line, const PresetCatalogue& catalogue, int& argc,
                 char** argv) {
  // A watch branches off before input files are asked for, so an empty file list is no error here.
  if (WatchAsked(line)) return WatchFolder(line, catalogue, argc, argv);
  const std::vector<RunFile> files =
      line.manifest ? ManifestFiles(line, catalogue) : CommandLineFiles(line, catalogue);
  // Only what concerns the run as a whole is set; presets and outputs come with the settings of
  // each RunFile.
  RunSettings settings;
  settings.jobs = line.jobs;
  settings.logLevel = line.logLevel;
  const QCoreApplication application(argc, argv);
  const std::unique_ptr<RunReporter> reporter = ChooseReporter(line.json);
  ConversionRun run(std::move(settings), argv[0], *reporter);
  return run.Run(files);
}

}  // namespace ombrel::cli
