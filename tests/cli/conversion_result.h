// What ombrel-convert --json says of a file in its result line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "convert_process.h"

namespace ombrel::testing {

struct ConversionResult {
  // "converted", "incomplete", "failed", "stopped"; empty without a result
  // line.
  std::string result;
  std::string message;
  std::filesystem::path output;  // empty when the line says null
  std::vector<std::string> warnings;
};

// The last result line of the run's standard output.
ConversionResult ResultOf(const ProcessOutput& run);

}  // namespace ombrel::testing
