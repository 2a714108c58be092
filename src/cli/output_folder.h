// Where outputs go: beside each source, or a folder that exists and can be
// written.
#pragma once

#include <optional>
#include <string>

namespace ombrel::cli {

// kSameAsSource without a folder (or with that very text), else the folder.
// Raises UsageError when the folder does not exist, is no folder or cannot
// be written.
std::string ChosenOutputFolder(const std::optional<std::string>& folder);

}  // namespace ombrel::cli
