// Whether outputs can be written to a place at all: a folder on an optical
// disc (ISO 9660, UDF) or on a file system mounted read-only cannot take
// them.
#pragma once

#include <filesystem>
#include <functional>

namespace ombrel {

// path, or its nearest existing parent folder, lies on an optical disc file
// system or a read-only mount. An empty path lies nowhere: false.
bool IsOnReadOnlyMedium(const std::filesystem::path& path);

// A file system of type fileSystemType (statfs's f_type) mounted with
// mountFlags (statvfs's f_flag) takes no files.
bool IsReadOnlyFileSystem(long fileSystemType, unsigned long mountFlags);

// Tests replace the check; an empty function restores the real one.
using ReadOnlyMediumCheck = std::function<bool(const std::filesystem::path&)>;
void SetReadOnlyMediumCheck(ReadOnlyMediumCheck check);

}  // namespace ombrel
