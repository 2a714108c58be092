/*
 * Asks the system about standard output; a failed query or a reported width of 0 gives the default
 * width.
 */
#include "cli/terminal_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace ombrel::cli {

constexpr std::size_t kDefaultColumns = 80;

bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::size_t TerminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kDefaultColumns;
  return size.ws_col;
}

}  // namespace ombrel::cli
