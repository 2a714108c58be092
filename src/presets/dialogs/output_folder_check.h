// Whether a folder the user typed or chose can take the outputs: it must be
// a whole path to a folder that exists and may be written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ombrel {

// What is wrong with folder as the place of the outputs, in a sentence that
// names it; nothing when the outputs can go there.
std::optional<std::string> OutputFolderProblem(const std::filesystem::path& folder);

}  // namespace ombrel
