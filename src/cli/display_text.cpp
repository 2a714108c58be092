/*
 * Formats numbers, times, sizes and names for the command line; no function keeps state between
 * calls. The column functions count the bytes that begin a UTF-8 character, so a cut falls between
 * characters. TerminalSafe walks the text one valid sequence at a time, as measured by
 * Utf8SequenceLength, and escapes the control characters among them. RefusalLine relies on OneLine
 * to keep a reason of several lines on one.
 */
#include "cli/display_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace ombrel::cli {
namespace {

// Continuation bytes have the form 10xxxxxx. In "é" (C3 A9), A9 & C0 is 80 and matches, while C3 &
// C0 is C0 and does not.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr char kHex[] = "0123456789abcdef";

// The high four bits give the first digit and the low four the second: 0x1B becomes "1b" after the
// prefix.
std::string HexByte(const char* prefix, unsigned char byte) {
  return std::string(prefix) + kHex[byte >> 4] + kHex[byte & 0xF];
}

// The escape of a character (one valid UTF-8 sequence) that is a control
// character: C0, DEL or C1 (U+0080 to U+009F); none for any other.
std::optional<std::string> ControlEscape(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character.front());
  if (character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F) {
    return HexByte("\\u00", static_cast<unsigned char>(character[1]));
  }
  if (character.size() != 1) return std::nullopt;
  switch (lead) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  if (lead < 0x20 || lead == 0x7F) return HexByte("\\x", lead);
  return std::nullopt;
}

// Bytes of the first columns characters of text.
std::size_t BytesOfColumns(std::string_view text, std::size_t columns) {
  // Stops at the first byte of the character after the last wanted one. For "aéb" (61 C3 A9 62)
  // and 2 columns it passes 61, C3 and A9 and stops at 62, giving 3 bytes.
  std::size_t bytes = 0;
  for (std::size_t seen = 0; bytes < text.size(); ++bytes) {
    if (!IsContinuationByte(text[bytes]) && seen++ == columns) break;
  }
  return bytes;
}

}  // namespace

std::string DecimalText(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  std::array<char, 64> buffer{};
  // std::to_chars ignores the locale. A value too long for the buffer, such as 1e70 with its 71
  // digits, ends in an error and reads as "0".
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, decimals);
  if (error != std::errc()) return "0";
  return std::string(buffer.data(), end);
}

std::string ClockText(int64_t milliseconds) {
  // Part seconds are dropped, not rounded: 3723999 ms is 3723 s, which reads "1:02:03".
  const int64_t seconds = std::max<int64_t>(milliseconds, 0) / 1000;
  const auto twoDigits = [](int64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
  };
  const int64_t hours = seconds / 3600;
  const int64_t minutes = seconds / 60 % 60;
  if (hours > 0)
    return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds % 60);
  return std::to_string(minutes) + ":" + twoDigits(seconds % 60);
}

std::string SizeText(int64_t bytes) {
  constexpr std::array<const char*, 3> kUnits = {"kB", "MB", "GB"};
  if (bytes < 1024) return std::to_string(std::max<int64_t>(bytes, 0)) + " B";
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Stops at the last unit, so 2048 GB stays "2048 GB".
  for (value /= 1024; value >= 1024 && unit + 1 < kUnits.size(); value /= 1024) ++unit;
  // Fewer decimals as the number grows: 1536 bytes read "1.50 kB", 12595 read "12.3 kB" and 524288
  // read "512 kB".
  return DecimalText(value, value < 10 ? 2 : value < 100 ? 1 : 0) + " " + kUnits[unit];
}

std::size_t ColumnsOf(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) columns += IsContinuationByte(c) ? 0 : 1;
  return columns;
}

std::string FitToColumns(std::string_view text, std::size_t columns) {
  if (ColumnsOf(text) <= columns) return std::string(text);
  constexpr std::string_view kEllipsis = "...";
  // Three columns or fewer have no room for text and dots, so the text is just cut: "clip.mp4"
  // becomes "cli" at 3 columns and "cli..." at 6.
  if (columns <= kEllipsis.size())
    return std::string(text.substr(0, BytesOfColumns(text, columns)));
  return std::string(text.substr(0, BytesOfColumns(text, columns - kEllipsis.size()))) +
         std::string(kEllipsis);
}

std::string PadToColumns(std::string_view text, std::size_t columns) {
  const std::size_t used = ColumnsOf(text);
  // Text that is already wider is returned whole; the comparison keeps the unsigned subtraction
  // from wrapping.
  return std::string(text) + std::string(used < columns ? columns - used : 0, ' ');
}

std::string OneLine(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool lineBreak = text[i] == '\r' || text[i] == '\n';
    // Steps over the "\n" of a "\r\n" pair, which thus gives one blank; "\n\n" gives two.
    if (lineBreak && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    line += lineBreak ? ' ' : text[i];
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.empty()) return 0;
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // The range allowed for the second byte. It is narrowed after E0 and F0 to refuse overlong
  // forms, and after F4 to stay within U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Stray continuation bytes, C0 and C1 (overlong forms only) and F5 upwards cannot begin a
    // character.
    return 0;
  }
  // Checked before further bytes are read: E2 82 AC gives 3, but E2 82 alone gives 0.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string TerminalSafe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      // A byte of another encoding stays, as names are; one that is an
      // 8-bit C1 control (0x9B is CSI) is escaped.
      const auto byte = static_cast<unsigned char>(text.front());
      // Bytes below 0x80 are valid sequences of length 1 and do not come here, so this test means
      // 0x80 to 0x9F.
      safe += byte <= 0x9F ? HexByte("\\x", byte) : std::string(1, text.front());
      text.remove_prefix(1);
      continue;
    }
    const std::string_view character = text.substr(0, length);
    safe += ControlEscape(character).value_or(std::string(character));
    text.remove_prefix(length);
  }
  return safe;
}

std::string RefusalLine(const std::string& file, const std::string& reason) {
  const std::string line = OneLine(reason);
  // For a.mp4, "no stream" becomes "a.mp4: no stream", while a reason that already begins with
  // "a.mp4:" is not prefixed twice.
  if (line.starts_with(file + ":")) return line;
  return file + ": " + (line.empty() ? std::string("cannot be converted") : line);
}

}  // namespace ombrel::cli
