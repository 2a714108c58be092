/*
 * Loads /proc/vmstat whole and scans it line by line for the kill counter; a file that cannot be
 * opened gives an empty text, and so no count rather than zero.
 */
#include "cli/oom_kills.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace ombrel::cli {

std::optional<uint64_t> OomKillsOfVmstat(std::string_view vmstat) {
  // The closing space keeps out longer counter names that merely begin the same way.
  constexpr std::string_view kName = "oom_kill ";
  for (std::size_t start = 0; start < vmstat.size();) {
    const std::size_t end = std::min(vmstat.find('\n', start), vmstat.size());
    const std::string_view line = vmstat.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(kName)) continue;
    const std::string_view number = line.substr(kName.size());
    uint64_t kills = 0;
    const auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), kills);
    // The rest of the line must be digits to its very end.
    if (error != std::errc() || last != number.data() + number.size()) return std::nullopt;
    return kills;
  }
  return std::nullopt;
}

std::optional<uint64_t> SystemOomKills() {
  std::ifstream file("/proc/vmstat");
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return OomKillsOfVmstat(text);
}

}  // namespace ombrel::cli
