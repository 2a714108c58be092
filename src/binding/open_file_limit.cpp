#include "binding/open_file_limit.h"

#include <sys/resource.h>

#include <fstream>

namespace ombrel {
namespace {

// The kernel's ceiling for any process's limit of open files.
rlim_t KernelOpenFileCeiling() {
  rlim_t ceiling = 0;
  std::ifstream("/proc/sys/fs/nr_open") >> ceiling;
  return ceiling;
}

}  // namespace

bool RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur == limit.rlim_max) return true;
  const rlim_t current = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return true;
  // An unlimited (or very high) hard limit is refused as a soft limit above
  // the kernel's ceiling.
  const rlim_t ceiling = KernelOpenFileCeiling();
  if (ceiling <= current || ceiling >= limit.rlim_max) return false;
  limit.rlim_cur = ceiling;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace ombrel
