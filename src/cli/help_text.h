// The text of --help.
#pragma once

#include <string>

namespace ombrel::cli {

std::string HelpText();

}  // namespace ombrel::cli
