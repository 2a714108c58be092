// The option text: lines of name=value, applied one by one.
#pragma once

#include <string>

#include "engine/options/option_context.h"

namespace ombrel::options {

// Applies one option: the engine's own by its table, any other name through
// the libraries' option tables. What nothing would use is refused with an
// FFMpegException naming the option: a name neither the engine nor the
// libraries know, a value out of its range or of the wrong kind, an option
// that does nothing here. (One for reading inputs alone that no input opened
// after it reads is refused when an output is opened.) A name and a value
// both empty (an empty line) change nothing.
void SetOption(OptionContext& context, const std::string& name, const std::string& value);

// Applies every line of the text in order; the first failure stops the parse
// and the lines before it stay applied. Blanks around the whole text go;
// names and values are taken as they stand; empty lines are skipped.
void ParseOptionText(OptionContext& context, const std::string& text);

// Applies every line as ParseOptionText does, except the engine's option
// that loads code (vhook): its value is checked and its module looked at
// (CheckVideoHook), never loaded. For a check that runs nothing.
void TryOptionText(OptionContext& context, const std::string& text);

// Refuses the first line of the text that SetOption would refuse for its
// name or value alone, applying none of the engine's own options (the
// libraries' are written into the holders): what a handler makes of its
// value with the files (a crop, a disc target) is left to the parse.
void CheckOptionText(OptionContext& context, const std::string& text);

}  // namespace ombrel::options
