// --after: what becomes of a watched source once its output is converted.
#pragma once

#include <stdexcept>
#include <string>

#include "cli/watch_settings.h"
#include "component/file_version.h"

namespace ombrel::cli {

// The source could not be moved or deleted; it stays where it is.
class AfterConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Deletes the source or moves it into the folder (under the next free name
// "clip (1).mov", "clip (2).mov" ... when its own is taken: nothing there
// is replaced), when it is still the version that was converted. Returns
// what was done ("" for keep). Raises AfterConversionError.
std::string ApplyAfterConversion(const AfterConversion& after, const FileVersion& source);

}  // namespace ombrel::cli
