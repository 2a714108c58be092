// --info: what each file holds (its sound, subtitle and picture tracks with
// their languages, titles and flags), in plain words or as --json events.
#pragma once

#include <ostream>

#include "cli/command_line.h"

namespace ombrel::cli {

// Lists every file of line in its order: in plain words a block per file
// on out; with --json the run's start event, then one "info" event per
// file. A file that cannot be read is named with the reason (on errors in
// plain words, in its event with --json) and the others are still listed.
// Returns 0 when every file was read, 1 when one was not or the libraries
// cannot be bound. Raises UsageError when no file is given or line asks
// for anything but files, --json and --config-dir beside --info.
int ShowSourceInfo(const CommandLine& line, std::ostream& out, std::ostream& errors);

}  // namespace ombrel::cli
