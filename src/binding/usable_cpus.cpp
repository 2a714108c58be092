/*
 * Counts the processors the process may run on and shares them out among files converted at once.
 * The base is the scheduler's affinity mask. The quotas of the process's control group and of its
 * parents can only lower that number, since the result is clamped between 1 and the mask's count.
 * Unreadable or missing kernel files count as no quota, so the mask alone then decides.
 */
#include "binding/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

int AffinityCpuCount() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // A mask that cannot be read counts as one processor, which keeps the promised minimum of 1.
  if (::sched_getaffinity(0, sizeof(mask), &mask) != 0) return 1;
  return std::max(1, CPU_COUNT(&mask));
}

std::string FileText(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The process's group in the unified hierarchy ("0::/some/group"), or
// nothing on a machine without one.
std::optional<fs::path> UnifiedGroup() {
  std::istringstream lines(FileText("/proc/self/cgroup"));
  for (std::string line; std::getline(lines, line);) {
    // The leading slash has to go: appending an absolute path to "/sys/fs/cgroup" would replace
    // that folder instead of extending it.
    if (line.starts_with("0::")) return fs::path(line.substr(3)).relative_path();
  }
  return std::nullopt;
}

// The tightest quota of the group and the groups above it.
std::optional<int> GroupQuotaCpus() {
  const std::optional<fs::path> group = UnifiedGroup();
  if (!group) return std::nullopt;
  std::optional<int> tightest;
  // For "a/b" this reads a/b, then a, then the empty path, which is the hierarchy's root. The
  // break comes after the read so that the root is looked at too.
  for (fs::path level = *group;; level = level.parent_path()) {
    const std::optional<int> cpus = CpusOfQuota(FileText("/sys/fs/cgroup" / level / "cpu.max"));
    if (cpus && (!tightest || *cpus < *tightest)) tightest = cpus;
    if (level.empty()) break;
  }
  return tightest;
}

}  // namespace

std::optional<int> CpusOfQuota(std::string_view cpuMax) {
  const size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view quotaText = cpuMax.substr(0, space);
  std::string_view periodText = cpuMax.substr(space + 1);
  while (!periodText.empty() && (periodText.back() == '\n' || periodText.back() == ' ')) {
    periodText.remove_suffix(1);
  }
  long long quota = 0;
  long long period = 0;
  const auto quotaRead =
      std::from_chars(quotaText.data(), quotaText.data() + quotaText.size(), quota);
  const auto periodRead =
      std::from_chars(periodText.data(), periodText.data() + periodText.size(), period);
  if (quotaRead.ec != std::errc() || quotaRead.ptr != quotaText.data() + quotaText.size() ||
      periodRead.ec != std::errc() || periodRead.ptr != periodText.data() + periodText.size() ||
      quota <= 0 || period <= 0) {
    return std::nullopt;  // "max", or not a quota at all
  }
  // Rounds up: quota 150000 with period 100000 gives 249999 / 100000 = 2.
  return static_cast<int>(std::max<long long>(1, (quota + period - 1) / period));
}

int UsableCpuCount() {
  const int affinity = AffinityCpuCount();
  const std::optional<int> quota = GroupQuotaCpus();
  return quota ? std::clamp(*quota, 1, affinity) : affinity;
}

int CpuShareOfOneFile(int filesAtOnce) {
  const int files = std::max(1, filesAtOnce);
  // Rounds up too: 8 processors for 3 files give (8 + 2) / 3 = 3 each.
  return std::max(1, (UsableCpuCount() + files - 1) / files);
}

}  // namespace ombrel
