// Where outputs go: beside each source, or a folder that exists and can be
// written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ombrel::cli {

// The folder, absolute and without . or .., when it exists and this user
// can read it (write: and write into it). Raises UsageError naming it by
// what ("the output folder does not exist: out").
std::filesystem::path CheckedFolder(const std::string& what, const std::string& folder, bool write);

// kSameAsSource without a folder (or with that very text), else the folder.
// Raises UsageError when the folder does not exist, is no folder or cannot
// be written.
std::string ChosenOutputFolder(const std::optional<std::string>& folder);

}  // namespace ombrel::cli
