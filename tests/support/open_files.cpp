/*
 * Counts the entries Linux lists under /proc/self/fd, including the descriptor the listing itself
 * holds open.
 */
#include "support/open_files.h"

#include <filesystem>
#include <system_error>

namespace ombrel::testing {

int OpenFileCount() {
  std::error_code error;
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

}  // namespace ombrel::testing
