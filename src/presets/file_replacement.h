// Whole-file reading and writing for small text files that must never be
// left half written.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace ombrel {

// Reads the whole file into contents. A missing file gives
// errc::no_such_file_or_directory, a folder errc::is_a_directory.
std::error_code ReadFileContents(const std::filesystem::path& file, std::string& contents);

// Writes contents to a new file in the folder of file and, once it is
// complete and on disk, renames it over file (the target of a link to file).
// On failure file keeps its old contents and the new file is removed again.
// An existing file's permissions are kept.
std::error_code ReplaceFileContents(const std::filesystem::path& file, const std::string& contents);

}  // namespace ombrel
