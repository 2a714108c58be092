// --check: engine options checked without converting anything, and the
// versions of the bound media libraries.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ombrel::cli {

// Binds the libraries and parses lines (NAME=VALUE each) as the engine
// would: 0 when accepted, 2 with the engine's message, 1 when the libraries
// cannot be bound.
int CheckOptions(const std::vector<std::string>& lines, std::ostream& out, std::ostream& errors);

// Binds the libraries and prints their versions: 0, or 1 when they cannot be
// bound.
int PrintLibraryVersions(std::ostream& out, std::ostream& errors);

}  // namespace ombrel::cli
