// Zero-terminated text fields of fixed size, as the probe's records hold them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "binding/text_helpers.h"

namespace ombrel {

template <std::size_t Size>
using FixedText = std::array<char, Size>;

// Stores text in field, cut to Size - 1 bytes on a whole character; the rest
// of the field is zero.
template <std::size_t Size>
void StoreFixedText(FixedText<Size>& field, std::string_view text) {
  static_assert(Size > 0);
  field.fill('\0');
  const std::size_t length = Utf8CutLength(text, Size - 1);
  std::copy_n(text.data(), length, field.data());
}

// The text held in field, up to its first zero.
template <std::size_t Size>
std::string_view FixedTextView(const FixedText<Size>& field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return {field.data(), static_cast<std::size_t>(end - field.begin())};
}

}  // namespace ombrel
