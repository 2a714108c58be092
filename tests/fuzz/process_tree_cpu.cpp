/*
 * Adds up the processor time of a process and its descendants by walking /proc. TreeCpuSeconds
 * keeps a list of processes still to visit, adds CpuTicks for each and appends what ChildrenOf
 * finds. Processes may end during the walk; their files then read as empty and add nothing.
 */
#include "process_tree_cpu.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace ombrel::fuzz {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  std::ifstream stream(file);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The children of every thread of process.
std::vector<pid_t> ChildrenOf(pid_t process) {
  std::vector<pid_t> children;
  std::error_code error;
  const fs::path tasks = fs::path("/proc") / std::to_string(process) / "task";
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::istringstream listed(ReadText(task.path() / "children"));
    for (pid_t child = 0; listed >> child;) children.push_back(child);
  }
  return children;
}

// utime + stime of one process, in clock ticks: fields 14 and 15 of its stat
// line, counted after the name in parentheses (which may hold blanks).
long long CpuTicks(pid_t process) {
  const std::string stat = ReadText(fs::path("/proc") / std::to_string(process) / "stat");
  // The last parenthesis is the one to look for, as the name may itself contain one, as in "42 (a)
  // b) S".
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string skipped;
  // The text after the name starts at field 3, so eleven fields are skipped and the next read is
  // field 14.
  for (int field = 3; field < 14; ++field) fields >> skipped;
  long long user = 0;
  long long system = 0;
  fields >> user >> system;
  return user + system;
}

}  // namespace

double TreeCpuSeconds(pid_t root) {
  long long ticks = 0;
  std::vector<pid_t> pending = {root};
  while (!pending.empty()) {
    const pid_t process = pending.back();
    pending.pop_back();
    ticks += CpuTicks(process);
    for (const pid_t child : ChildrenOf(process)) pending.push_back(child);
  }
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  // With 100 ticks per second, 250 ticks give 2.5.
  return perSecond > 0 ? static_cast<double>(ticks) / perSecond : 0.0;
}

}  // namespace ombrel::fuzz
