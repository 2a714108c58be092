/*
 * Turns option text into integers, floats and times. The strict integer and number readers and the
 * OrZero pair share two whole-text parsers that report failure as false; the strict ones turn that
 * into an exception, the others into 0. Times go to the libraries' own parser. The ReadC pair
 * instead reads from a position and moves it, so a caller can walk through a text that holds
 * several numbers.
 */
#include "engine/options/option_values.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "binding/text_helpers.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel::options {
namespace {

// Takes the sign and the base prefix off by hand, since std::from_chars accepts neither "+" nor
// "0x", then reads the digits as an unsigned magnitude. "-$10" gives -16, and "010" gives 10, not
// octal 8. The result is written only on success.
template <typename Integer>
bool ParseWholeInteger(std::string_view text, Integer& result) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.starts_with("$")) {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  using Unsigned = std::make_unsigned_t<Integer>;
  Unsigned magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (error != std::errc{} || end != text.data() + text.size()) return false;
  // The negative side reaches one further: for int, 2147483648 passes with a minus and fails
  // without. Negating it as unsigned below avoids the signed overflow.
  const Unsigned limit =
      static_cast<Unsigned>(std::numeric_limits<Integer>::max()) + (negative ? 1 : 0);
  if (magnitude > limit) return false;
  result =
      negative ? static_cast<Integer>(Unsigned{0} - magnitude) : static_cast<Integer>(magnitude);
  return true;
}

// Whether a float holds the number: finite and within its range.
bool FitsAFloat(double number) {
  return std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max();
}

// std::from_chars ignores the locale but accepts "inf" and "nan", so the range check comes last;
// "1e39" fails there too. The result may be written even when this returns false.
bool ParseWholeNumber(std::string_view text, double& result) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  return error == std::errc{} && end == text.data() + text.size() && FitsAFloat(result);
}

[[noreturn]] void FailConversion(const char* kind, const std::string& option,
                                 const std::string& value) {
  throw FFMpegException(
      Format("'%s' is not a valid %s value for option %s", value.c_str(), kind, option.c_str()));
}

int64_t ReadTime(const char* kind, bool duration, const std::string& option,
                 const std::string& value) {
  int64_t microseconds = 0;
  if (lav::av_parse_time(&microseconds, value.c_str(), duration ? 1 : 0) < 0) {
    throw FFMpegException(
        Format("Invalid %s specification for %s: %s", kind, option.c_str(), value.c_str()));
  }
  return microseconds;
}

}  // namespace

int ReadIntValue(const std::string& option, const std::string& value) {
  int result = 0;
  if (!ParseWholeInteger(value, result)) FailConversion("integer", option, value);
  return result;
}

int64_t ReadInt64Value(const std::string& option, const std::string& value) {
  int64_t result = 0;
  if (!ParseWholeInteger(value, result)) FailConversion("integer", option, value);
  return result;
}

float ReadNumberValue(const std::string& option, const std::string& value) {
  double result = 0;
  if (!ParseWholeNumber(value, result)) FailNumberValue(option, value);
  // The parser has checked the float range, so this narrowing can round but not overflow.
  return static_cast<float>(result);
}

void FailNumberValue(const std::string& option, const std::string& value) {
  FailConversion("number", option, value);
}

int64_t ReadDurationValue(const std::string& option, const std::string& value) {
  return ReadTime("duration", true, option, value);
}

int64_t ReadDateValue(const std::string& option, const std::string& value) {
  return ReadTime("date", false, option, value);
}

// Without digits strtol leaves end at start, so 0 comes back and the position stays; that tells it
// from a 0 that was read. "010" gives 8.
long ReadCInt(const std::string& text, size_t& position) {
  if (position >= text.size()) return 0;
  const char* start = text.c_str() + position;
  char* end = nullptr;
  errno = 0;
  const long result = std::strtol(start, &end, 0);
  position += static_cast<size_t>(end - start);
  return result;
}

double ReadCDouble(const std::string& text, size_t& position) {
  // Like strtod, but always with "." as the decimal separator.
  size_t cursor = text.find_first_not_of(" \t\n\r\f\v", position);
  if (cursor == std::string::npos) return 0;
  if (text[cursor] == '+') ++cursor;
  double result = 0;
  const auto [end, error] =
      std::from_chars(text.data() + cursor, text.data() + text.size(), result);
  // Skipped blanks and "+" count only when a number follows: " +1.5," moves the position from 0 to
  // 5, " +x" leaves it at 0.
  if (end == text.data() + cursor) return 0;
  position = static_cast<size_t>(end - text.data());
  // A number beyond the double range is passed over but counts as 0.
  return error == std::errc{} ? result : 0;
}

// Anything after the number spoils the whole text: "12px" gives 0, not 12.
int IntOrZero(const std::string& text) {
  int result = 0;
  return ParseWholeInteger(text, result) ? result : 0;
}

double NumberOrZero(const std::string& text) {
  double result = 0;
  return ParseWholeNumber(text, result) ? result : 0;
}

}  // namespace ombrel::options
