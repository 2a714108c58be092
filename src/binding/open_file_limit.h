// The process's limit of open files.
#pragma once

namespace ombrel {

// Raises the soft limit of open files to the hard limit (or to the most the
// kernel allows, when the hard limit is higher). Returns false when the
// limit could not be read or raised.
bool RaiseOpenFileLimit();

}  // namespace ombrel
