// The system's copies of the media libraries, and copies of them made into a
// test's folder.
#pragma once

#include <filesystem>
#include <string>

#include "binding/library_binding.h"

namespace ombrel::testing {

// The system's file of a library (symbolic links resolved).
std::filesystem::path SystemLibraryFile(MediaLibrary library);

// Copies the system's library into folder under its soname and returns the
// copy's path.
std::filesystem::path CopySystemLibrary(MediaLibrary library, const std::filesystem::path& folder);

// Like CopySystemLibrary, but in the copy the dynamic symbol of function is
// renamed (its last letter changed), so that the loader no longer finds it
// while the library still loads and keeps its soname and symbol versions.
std::filesystem::path CopySystemLibraryWithoutFunction(MediaLibrary library,
                                                       const std::string& function,
                                                       const std::filesystem::path& folder);

}  // namespace ombrel::testing
