/*
 * Formats in two passes over the same arguments: the first measures the text, the second writes it
 * into a string of that length.
 */
#include "binding/text_format.h"

#include <cstdio>

namespace ombrel {

std::string FormatV(const char* format, va_list arguments) {
  // vsnprintf uses up the list it is given, so measuring needs its own copy.
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  // Zero is an empty text, a negative length a formatting error; both give "".
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length), '\0');
  // The extra byte is the string's own terminator, where vsnprintf writes its '\0'.
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatV(format, arguments);
  va_end(arguments);
  return text;
}

}  // namespace ombrel
