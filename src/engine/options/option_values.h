// Reading option values. Every failure raises FFMpegException naming the
// option and the value.
#pragma once

#include <cstdint>
#include <string>

namespace ombrel::options {

// A whole decimal integer (or hexadecimal after "0x" or "$"), blanks around
// allowed.
int ReadIntValue(const std::string& option, const std::string& value);
int64_t ReadInt64Value(const std::string& option, const std::string& value);
// A whole decimal number with "." as the decimal separator that a float
// holds: not infinite, not NaN, not beyond the float range.
float ReadNumberValue(const std::string& option, const std::string& value);
// Microseconds of a duration ("90", "1:30", "00:01:30.5", "1500ms").
int64_t ReadDurationValue(const std::string& option, const std::string& value);
// Microseconds since 1970 of a date ("now", "2026-12-15 10:00:00").
int64_t ReadDateValue(const std::string& option, const std::string& value);
// Raises the message for a value that is not a number.
[[noreturn]] void FailNumberValue(const std::string& option, const std::string& value);

// Lenient readers that never fail: the number at the start of text, read like
// strtol with base 0 (decimal, 0x hexadecimal, leading-zero octal) or strtod;
// position moves past what was read.
long ReadCInt(const std::string& text, size_t& position);
double ReadCDouble(const std::string& text, size_t& position);

// The whole text as an integer or a number a float holds, or 0 when it is
// not one.
int IntOrZero(const std::string& text);
double NumberOrZero(const std::string& text);

}  // namespace ombrel::options
