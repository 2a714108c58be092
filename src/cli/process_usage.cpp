/*
 * Reads a process's memory, processor time and state from the stat files under /proc.
 * ReadProcessUsage loads the file of the process and leaves the parsing to ProcessUsageOfStat,
 * which works on text alone; AnyThreadRunnable reads the same kind of line for each thread. Both
 * rely on FieldsAfterName to split it. A file that cannot be read gives an empty text, which fails
 * to parse, so a process that vanishes midway needs no case of its own.
 */
#include "cli/process_usage.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

// Fields of /proc/PID/stat counted from the state, the first after the
// command's name in parentheses (which may hold spaces and parentheses).
constexpr int kUserTimeField = 11;    // utime, field 14 of the line
constexpr int kSystemTimeField = 12;  // stime, field 15
// The state is field 3 of the line, so 24 - 3 = 21. This must stay the highest index used, as it
// sets the size of the field array.
constexpr int kResidentField = 21;    // rss in pages, field 24

fs::path ProcessFolder(pid_t pid) { return fs::path("/proc") / std::to_string(pid); }

std::string FileText(const fs::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<uint64_t> NumberAt(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The fields from the state on, split at spaces, up to the resident size.
std::optional<std::array<std::string_view, kResidentField + 1>> FieldsAfterName(
    std::string_view stat) {
  // The last parenthesis ends the name even if the name holds some itself: in "7 (a) b) S 1" the
  // fields start at S, two characters past it.
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string_view::npos || nameEnd + 2 > stat.size()) return std::nullopt;
  std::string_view rest = stat.substr(nameEnd + 2);
  std::array<std::string_view, kResidentField + 1> fields{};
  for (std::string_view& field : fields) {
    const std::size_t space = rest.find_first_of(" \n");
    field = rest.substr(0, space);
    // Reached when the line ends before the resident size or has two spaces in a row; a cut line
    // is refused rather than read as zeros.
    if (field.empty()) return std::nullopt;
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  return fields;
}

}  // namespace

std::optional<ProcessUsage> ProcessUsageOfStat(std::string_view stat, long ticksPerSecond,
                                               long pageBytes) {
  const auto fields = FieldsAfterName(stat);
  if (!fields || ticksPerSecond <= 0 || pageBytes <= 0) return std::nullopt;
  const std::optional<uint64_t> user = NumberAt((*fields)[kUserTimeField]);
  const std::optional<uint64_t> system = NumberAt((*fields)[kSystemTimeField]);
  const std::optional<uint64_t> pages = NumberAt((*fields)[kResidentField]);
  if (!user || !system || !pages) return std::nullopt;
  ProcessUsage usage;
  usage.residentBytes = *pages * static_cast<uint64_t>(pageBytes);
  // Multiplied before dividing to keep fractions of a second: 250 ticks at 100 per second give
  // 2500 ms, where dividing first would give 2000.
  usage.cpuTime =
      std::chrono::milliseconds((*user + *system) * 1000 / static_cast<uint64_t>(ticksPerSecond));
  usage.exited = (*fields)[0] == "Z" || (*fields)[0] == "X";
  return usage;
}

std::optional<ProcessUsage> ReadProcessUsage(pid_t pid) {
  // Asked once and kept, as neither changes while the program runs. A failed sysconf gives -1,
  // which ProcessUsageOfStat turns into no usage.
  static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  static const long pageBytes = ::sysconf(_SC_PAGESIZE);
  return ProcessUsageOfStat(FileText(ProcessFolder(pid) / "stat"), ticksPerSecond, pageBytes);
}

bool AnyThreadRunnable(pid_t pid) {
  std::error_code error;
  for (fs::directory_iterator thread(ProcessFolder(pid) / "task", error);
       !error && thread != fs::directory_iterator(); thread.increment(error)) {
    const std::string stat = FileText(thread->path() / "stat");
    // A thread that ended since the folder was listed has no fields and is passed over.
    const auto fields = FieldsAfterName(stat);
    if (fields && (*fields)[0] == "R") return true;
  }
  return false;
}

}  // namespace ombrel::cli
