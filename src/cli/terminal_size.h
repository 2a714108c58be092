// The terminal standard output writes to.
#pragma once

#include <cstddef>

namespace ombrel::cli {

bool OutputIsTerminal();
// Columns of the terminal; 80 when it does not tell.
std::size_t TerminalColumns();

}  // namespace ombrel::cli
