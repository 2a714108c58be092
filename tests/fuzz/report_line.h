// One JSON object per line on standard output, for the mutation script:
// each step of a fuzzed file says what it found as soon as it is done, so a
// crash or a hang later on leaves what came before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ombrel::fuzz {

class ReportLine {
 public:
  // step: what the line is about ("probe", "conversion", "source", "check").
  explicit ReportLine(std::string_view step);

  ReportLine& Text(std::string_view name, std::string_view value);
  ReportLine& Integer(std::string_view name, int64_t value);
  ReportLine& Number(std::string_view name, double value);
  ReportLine& Flag(std::string_view name, bool value);

  // Writes the line and flushes it.
  void Print() const;

 private:
  void Name(std::string_view name);

  std::string text_;
};

// value as a JSON string, quotes included; control characters escaped,
// other bytes as they are.
std::string JsonString(std::string_view value);

}  // namespace ombrel::fuzz
