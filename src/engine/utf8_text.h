// Cutting UTF-8 text without splitting a character.
#pragma once

#include <string>

namespace ombrel {

// The longest start of text of at most maxBytes bytes that ends on a whole
// character.
std::string CutUtf8(const std::string& text, size_t maxBytes);

}  // namespace ombrel
