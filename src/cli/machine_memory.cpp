/*
 * Finds the memory this process can count on: the physical memory or the tightest control group
 * limit, whichever is smaller. MemoryGroup learns from /proc/self/cgroup where the group lies,
 * GroupLimit walks from there up to the root of the hierarchy, and GroupMemoryLimit parses each
 * limit file on the way. Without a group or a limit, the physical figure stands alone.
 */
#include "cli/machine_memory.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kGroupRoot[] = "/sys/fs/cgroup";

// A file that cannot be opened gives an empty text, which GroupMemoryLimit takes as no limit.
std::string FileText(const fs::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<uint64_t> PhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // sysconf answers -1 for an unknown value, which the casts below would turn into a huge number.
  if (pages <= 0 || pageSize <= 0) return std::nullopt;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// Where this process's group of the memory controller lies below
// /sys/fs/cgroup, with the file that holds its limit: the unified
// hierarchy's "0::/group", else cgroup v1's "N:memory:/group".
struct GroupLimitPlace {
  fs::path hierarchy;
  fs::path group;
  const char* limitFile;
};

// A v1 memory line wins at once, while a "0::" line is only remembered, because a machine may list
// both and the limit then lies with the v1 controller. "4:cpu,memory:/jobs/7" gives the group
// "jobs/7".
std::optional<GroupLimitPlace> MemoryGroup() {
  std::istringstream lines(FileText("/proc/self/cgroup"));
  std::optional<GroupLimitPlace> unified;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    // The leading slash must go: joining an absolute path with / would drop the hierarchy before
    // it.
    const fs::path group = fs::path(line.substr(second + 1)).relative_path();
    if (controllers == "memory" || controllers.starts_with("memory,") ||
        controllers.ends_with(",memory") || controllers.find(",memory,") != std::string::npos) {
      return GroupLimitPlace{fs::path(kGroupRoot) / "memory", group, "memory.limit_in_bytes"};
    }
    if (line.starts_with("0::")) unified = GroupLimitPlace{kGroupRoot, group, "memory.max"};
  }
  return unified;
}

// The tightest limit of the group and the groups above it.
std::optional<uint64_t> GroupLimit() {
  const std::optional<GroupLimitPlace> place = MemoryGroup();
  if (!place) return std::nullopt;
  std::optional<uint64_t> tightest;
  for (fs::path level = place->group;; level = level.parent_path()) {
    const std::optional<uint64_t> limit =
        GroupMemoryLimit(FileText(place->hierarchy / level / place->limitFile));
    if (limit && (!tightest || *limit < *tightest)) tightest = limit;
    // For "jobs/7" the levels are "jobs/7", "jobs" and the empty path, the hierarchy's root. The
    // test comes after the reading so that the root counts too; the empty path is its own parent,
    // so the loop must end here.
    if (level.empty()) break;
  }
  return tightest;
}

}  // namespace

std::optional<uint64_t> GroupMemoryLimit(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // The number must fill the whole text, so trailing characters, an overflow and 0 all give none.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || bytes == 0) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<uint64_t> MachineMemory() {
  const std::optional<uint64_t> physical = PhysicalMemory();
  if (!physical) return std::nullopt;
  const std::optional<uint64_t> group = GroupLimit();
  return group ? std::min(*physical, *group) : *physical;
}

}  // namespace ombrel::cli
