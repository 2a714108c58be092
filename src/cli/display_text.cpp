/*
 * Formats numbers, times, sizes and names for display without using a locale. Width is counted in
 * UTF-8 code points: the cutting and padding functions share one test for continuation bytes, so a
 * cut never falls inside a character of valid UTF-8. SizeText builds on DecimalText, and
 * RefusalLine on OneLine.
 */
#include "cli/display_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace ombrel::cli {
namespace {

// Bytes after the first of a UTF-8 character have the form 10xxxxxx.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes of the first columns characters of text.
std::size_t BytesOfColumns(std::string_view text, std::size_t columns) {
  std::size_t bytes = 0;
  for (std::size_t seen = 0; bytes < text.size(); ++bytes) {
    // Stops at the first byte of the character after the last wanted one, so that one keeps its
    // continuation bytes: two columns of "né!" are 3 bytes.
    if (!IsContinuationByte(text[bytes]) && seen++ == columns) break;
  }
  return bytes;
}

}  // namespace

std::string DecimalText(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, decimals);
  // A number too long for the 64 characters, such as 1e70, also reads as "0".
  if (error != std::errc()) return "0";
  return std::string(buffer.data(), end);
}

std::string ClockText(int64_t milliseconds) {
  // Whole seconds, rounded down: 7999 ms gives "0:07".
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
  // Stops at GB however large the value: 5120 GB stays in GB. 1048576 bytes become 1024, then 1
  // with unit 1: "1.00 MB".
  for (value /= 1024; value >= 1024 && unit + 1 < kUnits.size(); value /= 1024) ++unit;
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
  // No room for a character and the dots, so the text is cut without them. With 8 columns,
  // "holiday.mp4" keeps 5 characters: "holid...".
  if (columns <= kEllipsis.size())
    return std::string(text.substr(0, BytesOfColumns(text, columns)));
  return std::string(text.substr(0, BytesOfColumns(text, columns - kEllipsis.size()))) +
         std::string(kEllipsis);
}

std::string PadToColumns(std::string_view text, std::size_t columns) {
  const std::size_t used = ColumnsOf(text);
  return std::string(text) + std::string(used < columns ? columns - used : 0, ' ');
}

std::string OneLine(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool lineBreak = text[i] == '\r' || text[i] == '\n';
    // Steps over the "\r" of a pair, so that "\r\n" gives one blank and not two.
    if (lineBreak && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    line += lineBreak ? ' ' : text[i];
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string RefusalLine(const std::string& file, const std::string& reason) {
  const std::string line = OneLine(reason);
  // The colon is part of the test, so a reason that merely begins with the same letters still gets
  // the name in front.
  if (line.starts_with(file + ":")) return line;
  return file + ": " + (line.empty() ? std::string("cannot be converted") : line);
}

}  // namespace ombrel::cli
