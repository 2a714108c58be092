// Text and file helpers shared by the engine, the probe and the component.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ombrel {

// Cuts rest at the first separator: head gets the text before it. When
// removeFromRest, rest keeps only the text after the separator (nothing when
// there is no separator).
void SplitHead(std::string& rest, const std::string& separator, bool removeFromRest,
               std::string& head);

// Size of a regular file in bytes, -1 when it does not exist or cannot be read.
int64_t FileSizeByName(const std::filesystem::path& fileName);

}  // namespace ombrel
