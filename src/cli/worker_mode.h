// The program as a worker process (the hidden --worker switch): it
// converts the one file its parent planned and tells the parent how it goes
// in the JSON lines of --json on its standard output, names carried byte
// for byte. Nothing else goes there; warnings about the preset are the
// parent's to give.
#pragma once

#include "cli/command_line.h"
#include "presets/preset_catalogue.h"

namespace ombrel::cli {

// The exit code. Raises UsageError and RunSetupError. argc and argv are
// the program's, for its QCoreApplication.
int RunWorker(const CommandLine& line, const PresetCatalogue& catalogue, int& argc, char** argv);

}  // namespace ombrel::cli
