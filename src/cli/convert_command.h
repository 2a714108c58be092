// Converting the files of the command line: the checks of the values and the
// output folder, the choice of the reporter, and the run.
#pragma once

#include "cli/command_line.h"
#include "cli/run_settings.h"
#include "presets/preset_catalogue.h"

namespace ombrel::cli {

// The preset, the checked overrides, the output folder and the run's other
// choices. Raises UsageError.
RunSettings RunSettingsFor(const CommandLine& line, const PresetCatalogue& catalogue);

// The exit code of the run. Raises UsageError (before anything is converted)
// and RunSetupError. argc and argv are the program's, for its
// QCoreApplication.
int ConvertFiles(const CommandLine& line, const PresetCatalogue& catalogue, int& argc, char** argv);

// Converts what comes into the folder of --watch until a signal ends the
// watch; see WatchRun. Raises UsageError, RunSetupError and WatchStateError.
int WatchFolder(const CommandLine& line, const PresetCatalogue& catalogue, int& argc, char** argv);

}  // namespace ombrel::cli
