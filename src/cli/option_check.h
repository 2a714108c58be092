// --check: engine options checked without converting anything, and the
// versions of the bound media libraries.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ombrel::cli {

// Binds the libraries and parses lines (NAME=VALUE each) as the engine
// would, loading no code (TCustomFFmpeg::TryOptionText): 0 when accepted, 2
// with the engine's message, 1 when the libraries cannot be bound.
int CheckOptions(const std::vector<std::string>& lines, std::ostream& out, std::ostream& errors);

// Refuses the first of the --option lines (NAME=VALUE each) that no
// conversion could use, whatever the file: a name neither the engine nor
// the libraries know, a value of the wrong kind or out of its range, an
// option that does nothing here. Raises UsageError naming the line. What
// depends on the file and the preset is left to the conversion; so is
// everything when the libraries cannot be bound (the conversion says why).
void RefuseUnusableEngineOptions(const std::vector<std::string>& lines);

// Refuses an option line (NAME=VALUE) that reaches beyond the files of its
// conversion: one that loads code, names files or holds a text that may
// (TCustomFFmpeg::ReachBeyondConversion). Raises UsageError naming the line,
// what it does and allowedBy, the switch that would let it; also when the
// libraries cannot be bound to tell.
void RefuseOptionReachingOut(const std::string& line, const std::string& allowedBy);

// Binds the libraries and prints their versions: 0, or 1 when they cannot be
// bound.
int PrintLibraryVersions(std::ostream& out, std::ostream& errors);

}  // namespace ombrel::cli
