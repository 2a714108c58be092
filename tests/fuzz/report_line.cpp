/*
 * Builds one JSON object as text, field by field, and prints it as a line. The constructor opens
 * the brace and adds the step; the field methods go through Name for comma and key and return the
 * line for chaining. The closing brace is added while printing, so text_ stays open for more
 * fields.
 */
#include "report_line.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace ombrel::fuzz {

std::string JsonString(std::string_view value) {
  std::string quoted = "\"";
  for (const char character : value) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast.
    const auto byte = static_cast<unsigned char>(character);
    if (character == '"' || character == '\\') {
      quoted += '\\';
      quoted += character;
    } else if (byte < 0x20 || byte == 0x7f) {
      std::array<char, 8> escaped{};
      std::snprintf(escaped.data(), escaped.size(), "\\u%04x", byte);
      quoted += escaped.data();
    } else {
      quoted += character;
    }
  }
  return quoted + '"';
}

ReportLine::ReportLine(std::string_view step) : text_("{") { Text("step", step); }

void ReportLine::Name(std::string_view name) {
  // A size of 1 means that only the opening brace is there.
  if (text_.size() > 1) text_ += ',';
  text_ += JsonString(name) + ':';
}

ReportLine& ReportLine::Text(std::string_view name, std::string_view value) {
  Name(name);
  text_ += JsonString(value);
  return *this;
}

ReportLine& ReportLine::Integer(std::string_view name, int64_t value) {
  Name(name);
  text_ += std::to_string(value);
  return *this;
}

ReportLine& ReportLine::Number(std::string_view name, double value) {
  Name(name);
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) {
    text_ += "null";
    return *this;
  }
  std::array<char, 32> printed{};
  std::snprintf(printed.data(), printed.size(), "%.3f", value);
  text_ += printed.data();
  return *this;
}

ReportLine& ReportLine::Flag(std::string_view name, bool value) {
  Name(name);
  text_ += value ? "true" : "false";
  return *this;
}

void ReportLine::Print() const { std::cout << text_ << "}" << std::endl; }

}  // namespace ombrel::fuzz
