// --manifest: a list of files to convert, each with settings of its own, as
// JSON lines a scheduler writes:
//   {"input": "clip.mov", "preset": 10, "output-folder": "out",
//    "options": {"video-bitrate": "1500", "overwrite": true}}
// "preset", "output-folder" and "options" may be left out (the command
// line's then hold); the options are the command line's per-file options
// without their dashes: a value as text (or a number), true for a switch.
// Its "option" may not load code or name files (RefuseOptionReachingOut)
// unless the command line has --allow-manifest-engine-options: whoever
// wrote the manifest is not the user who runs it.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace ombrel::cli {

struct ManifestFile {
  int lineNumber = 0;  // from 1
  // The command line with the line's settings over it, and its input as the
  // one file.
  CommandLine line;
};

// Every file of the manifest; blank lines are left out. Raises UsageError
// naming the first line that is not such an object.
std::vector<ManifestFile> ReadManifest(std::istream& manifest, const CommandLine& base);

// The UsageError's text for a line of the manifest.
std::string ManifestLineError(int lineNumber, const std::string& reason);

}  // namespace ombrel::cli
