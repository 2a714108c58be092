#include "engine/options/option_reach.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/options/generic_options.h"
#include "engine/options/option_table.h"
#include "engine/options/private_options.h"

namespace ombrel::options {
namespace {

enum class Reach {
  kLoadsCode,
  kNamesFiles,
  // A text read as options or filters of their own, some of which name
  // files or load code. They are refused whole: a look inside would have
  // to know every key of every encoder and every filter, and its escapes.
  kHoldsMore,
  // A library option holding a text that is plain words, never a name.
  kPlainWords,
};

struct ReachRow {
  const char* name;
  Reach reach;
  // What it does beyond its conversion, after its name.
  const char* what = "";
};

constexpr ReachRow kReachTable[] = {
    // The engine's own options.
    {"vhook", Reach::kLoadsCode, "loads and runs a shared library"},
    {"vstats_file", Reach::kNamesFiles, "names the file the video statistics are written to"},
    {"passlogfile", Reach::kNamesFiles,
     "names the files the passes' statistics are written to and read from"},
    {"vfilters", Reach::kHoldsMore,
     "holds a filter description, and filters read and write files (movie, textfile, "
     "metadata=file) or load code (frei0r, ladspa)"},
    {"f", Reach::kHoldsMore,
     "chooses the container, and some containers write files of their own beside the output "
     "(segment, hls, dash, tee, image2)"},
    // The libraries' options that do.
    {"x264-params", Reach::kHoldsMore,
     "holds x264's own options, and some name files (dump_yuv, stats, qpfile)"},
    {"x264opts", Reach::kHoldsMore,
     "holds x264's own options, and some name files (dump_yuv, stats, qpfile)"},
    {"x265-params", Reach::kHoldsMore,
     "holds x265's own options, and some name files (csv, analysis-save)"},
    {"svtav1-params", Reach::kHoldsMore, "holds SVT-AV1's own options, which may name files"},
    {"aom-params", Reach::kHoldsMore, "holds libaom's own options, which may name files"},
    {"rav1e-params", Reach::kHoldsMore, "holds rav1e's own options, which may name files"},
    {"stats", Reach::kNamesFiles, "names the file of an encoder's pass statistics"},
    {"omx_libname", Reach::kLoadsCode, "names a library the encoder loads"},
    {"omx_libprefix", Reach::kLoadsCode, "names the folder of a library the encoder loads"},
    {"load_plugins", Reach::kLoadsCode, "loads plugins into the encoder"},
    // The libraries' texts that are plain words.
    {"preset", Reach::kPlainWords},
    {"tune", Reach::kPlainWords},
    {"profile", Reach::kPlainWords},
    {"level", Reach::kPlainWords},
    {"deblock", Reach::kPlainWords},
    {"partitions", Reach::kPlainWords},
    {"psy-rd", Reach::kPlainWords},
    {"wpredp", Reach::kPlainWords},
    {"gop_timecode", Reach::kPlainWords},
    {"brand", Reach::kPlainWords},
    {"vendor", Reach::kPlainWords},
};

const ReachRow* FindReachRow(const std::string& name) {
  const auto found =
      std::ranges::find_if(kReachTable, [&name](const ReachRow& row) { return name == row.name; });
  return found != std::end(kReachTable) ? &*found : nullptr;
}

bool HoldsText(const AVOption& option) {
  return option.type == AV_OPT_TYPE_STRING || option.type == AV_OPT_TYPE_DICT ||
         option.type == AV_OPT_TYPE_BINARY;
}

// Whether some option of that name in the libraries' tables (the general
// ones, every encoder's and muxer's own) takes a text.
bool SomeLibraryOptionHoldsText(const OptionHolders& holders, const std::string& name) {
  if (const AVOption* general = HoldersOption(holders, name); general && HoldsText(*general)) {
    return true;
  }
  const std::vector<const AVOption*> own = PrivateOptionsNamed(name);
  return std::ranges::any_of(own, [](const AVOption* option) { return HoldsText(*option); });
}

}  // namespace

std::string ReachBeyondConversion(const OptionHolders& holders, const std::string& name) {
  if (const ReachRow* row = FindReachRow(name)) {
    return row->reach == Reach::kPlainWords ? std::string() : name + " " + row->what;
  }
  if (IsEngineOption(name)) return {};
  if (!holders.Ready())
    return name + " cannot be looked up: the libraries' option tables are not ready";
  if (SomeLibraryOptionHoldsText(holders, name)) {
    return name +
           " takes a text, which the libraries may read as a file's name or as options of "
           "their own";
  }
  return {};
}

bool LoadsCode(const std::string& name) {
  const ReachRow* row = FindReachRow(name);
  return row != nullptr && row->reach == Reach::kLoadsCode;
}

}  // namespace ombrel::options
