#include "probe/fixed_text.h"

namespace ombrel {
namespace {

// Whether byte continues a multi-byte UTF-8 character (10xxxxxx).
bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t length = maxBytes;
  // Step back over the continuation bytes of the character that would be
  // split, then over its lead byte.
  while (length > 0 && IsContinuationByte(text[length])) --length;
  return length;
}

}  // namespace ombrel
