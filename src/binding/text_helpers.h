// Text and file helpers shared by the engine, the probe and the component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ombrel {

// Cuts rest at the first separator: head gets the text before it. When
// removeFromRest, rest keeps only the text after the separator (nothing when
// there is no separator).
void SplitHead(std::string& rest, const std::string& separator, bool removeFromRest,
               std::string& head);

// Size of a regular file in bytes, -1 when it does not exist or cannot be read.
int64_t FileSizeByName(const std::filesystem::path& fileName);

// text without the blanks and control characters (every byte up to the space)
// at either end.
std::string_view TrimBlanks(std::string_view text);
// Whether text holds nothing but blanks and control characters.
bool IsBlank(std::string_view text);

// The text with the ASCII letters in lower case; other bytes as they are.
std::string AsciiLowerCase(std::string text);

// How many leading bytes of text fit in maxBytes without splitting a UTF-8
// character.
std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes);

}  // namespace ombrel
