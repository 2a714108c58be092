// The option text: lines of name=value, applied one by one.
#pragma once

#include <string>

#include "engine/options/option_context.h"

namespace ombrel::options {

// Applies one option: the engine's own by its table, any other name through
// the libraries' option tables (a name nobody knows changes nothing).
void SetOption(OptionContext& context, const std::string& name, const std::string& value);

// Applies every line of the text in order; the first failure stops the parse
// and the lines before it stay applied. Blanks around the whole text go;
// names and values are taken as they stand.
void ParseOptionText(OptionContext& context, const std::string& text);

}  // namespace ombrel::options
