// What a worker process is told on its command line: the run's options, as
// the parent's command line gave them, and one file as the parent planned
// it (hidden switches, which --help does not show).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace ombrel::cli {

// One file of the parent's run, planned there.
struct WorkerOrder {
  std::string input;                // as the parent's command line gave it
  std::filesystem::path inputPath;  // the file the parent's probe opened
  std::string inputFormat;          // the format the probe forced; empty: none
  std::filesystem::path output;     // the output name the parent chose
};

// The worker's arguments, the program's name first: line's options (its
// files aside) with the preset the run uses, and order.
std::vector<std::string> WorkerArguments(const std::string& program, const CommandLine& line,
                                         int preset, const WorkerOrder& order);

// The order of a worker's command line. Raises UsageError when it does not
// name one file, the file the probe opened and an output.
WorkerOrder WorkerOrderOf(const CommandLine& line);

}  // namespace ombrel::cli
