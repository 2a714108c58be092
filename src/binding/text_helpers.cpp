/*
 * Small helpers that cut, trim and lower text byte by byte, and one that reads a file's size
 * without raising. None keeps state, and the text helpers treat UTF-8 as plain bytes except where
 * a cut could split a character.
 */
#include "binding/text_helpers.h"

#include <system_error>

namespace ombrel {
namespace {

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count as
// blanks.
bool IsBlankByte(char byte) { return static_cast<unsigned char>(byte) <= ' '; }

// Whether byte continues a multi-byte UTF-8 character (10xxxxxx).
bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

void SplitHead(std::string& rest, const std::string& separator, bool removeFromRest,
               std::string& head) {
  // An empty separator counts as not found; find would report it at position 0.
  const size_t position = separator.empty() ? std::string::npos : rest.find(separator);
  if (position == std::string::npos) {
    head = rest;
    if (removeFromRest) rest.clear();
    return;
  }
  head = rest.substr(0, position);
  // "a,b,c" cut at "," gives head "a" and leaves "b,c".
  if (removeFromRest) rest.erase(0, position + separator.size());
}

int64_t FileSizeByName(const std::filesystem::path& fileName) {
  std::error_code error;
  const auto status = std::filesystem::status(fileName, error);
  // status follows links, so a link to a file gives the size of its target and a dangling one -1.
  // A folder gives -1 too.
  if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return -1;
  const auto size = std::filesystem::file_size(fileName, error);
  return error ? -1 : static_cast<int64_t>(size);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlankByte(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankByte(text.back())) text.remove_suffix(1);
  return text;
}

bool IsBlank(std::string_view text) { return TrimBlanks(text).empty(); }

std::string AsciiLowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  // With "aé" (61 C3 A9) and maxBytes 2, text[2] is a continuation byte, so length drops to 1,
  // where the lead byte C3 stands; only "a" is kept.
  std::size_t length = maxBytes;
  // Step back over the continuation bytes of the character that would be
  // split, then over its lead byte.
  while (length > 0 && IsContinuationByte(text[length])) --length;
  return length;
}

}  // namespace ombrel
