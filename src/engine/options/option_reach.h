// What an option reaches beyond the files its conversion is given: code it
// loads into the process, files it names to read or write, or a text that
// the libraries read as options or filters of their own, which may do
// either. One table of ours decides, for the engine's own options and for
// the libraries'. A front end asks before it takes options from someone
// other than its user (a manifest another program wrote).
#pragma once

#include <string>

#include "engine/options/option_holders.h"

namespace ombrel::options {

// Why the option reaches beyond its conversion, naming it ("vhook loads
// and runs a shared library"); empty when it neither loads code nor names
// files. The table names the options that do; a library option whose value
// is a text (a string, a dictionary, bytes) counts as one, unless the table
// knows it as plain words (x264's preset): the libraries do not say which
// of their texts are file names. A name nobody knows reaches nothing here
// (the parse refuses it as unknown).
std::string ReachBeyondConversion(const OptionHolders& holders, const std::string& name);

// Whether applying the option loads code: its value names a module.
bool LoadsCode(const std::string& name);

}  // namespace ombrel::options
