#include "cli/info_command.h"

#include <string>

#include "binding/library_binding.h"
#include "binding/library_log.h"
#include "cli/display_text.h"
#include "cli/json_reporter.h"
#include "cli/track_listing.h"
#include "cli/usage_error.h"
#include "probe/av_probe.h"

namespace ombrel::cli {
namespace {

constexpr int kExitFailed = 1;
constexpr int64_t kMicrosecondsPerMillisecond = 1000;

// An option beside --info would do nothing: it is refused, not ignored.
// --config-dir only says where the settings are, which --info reads none
// of; it passes, as it does with --check, for scripts that always give it.
void RefuseOtherOptions(const CommandLine& line) {
  CommandLine plain;
  plain.info = true;
  plain.json = line.json;
  plain.configDir = line.configDir;
  plain.files = line.files;
  if (line != plain) {
    throw UsageError("--info takes files and --json, and no other option");
  }
  if (line.files.empty()) throw UsageError("--info needs a file (see --help)");
}

SourceListing ListSource(TAVProbe& probe, const std::string& file) {
  SourceListing listing;
  listing.file = file;
  if (!probe.LoadFile(file)) {
    listing.error =
        RefusalLine(file, probe.LastError().empty() ? "cannot be read" : probe.LastError());
    return listing;
  }
  const int64_t duration = probe.GetFileInfo().Duration;
  listing.durationMs = duration >= 0 ? duration / kMicrosecondsPerMillisecond : -1;
  listing.size = probe.GetFileSize();
  listing.tracks = probe.GetTracks();
  probe.Close();
  return listing;
}

void PrintPlain(const SourceListing& listing, bool first, std::ostream& out, std::ostream& errors) {
  if (!listing.error.empty()) {
    errors << TerminalSafe(listing.error) << std::endl;
    return;
  }
  if (!first) out << "\n";
  for (const std::string& line : PlainListing(listing)) out << TerminalSafe(line) << "\n";
  out.flush();
}

}  // namespace

int ShowSourceInfo(const CommandLine& line, std::ostream& out, std::ostream& errors) {
  RefuseOtherOptions(line);
  if (!BindMediaLibraries(DefaultLibraryFolder(), true)) {
    errors << "ombrel-convert: " << TerminalSafe(MediaLibrariesError()) << std::endl;
    return kExitFailed;
  }
  // What the libraries log while a file is read is in the probe's message.
  InstallLibraryLogCallback(nullptr);
  if (line.json) JsonReporter(out).Began();
  TAVProbe probe;
  bool everyFileRead = true;
  bool first = true;
  for (const std::string& file : line.files) {
    const SourceListing listing = ListSource(probe, file);
    everyFileRead = everyFileRead && listing.error.empty();
    if (line.json) {
      out << InfoEvent(listing, InvalidBytes::kReplace).Object() << std::endl;
    } else {
      PrintPlain(listing, first, out, errors);
      first = first && !listing.error.empty();
    }
  }
  return everyFileRead ? 0 : kExitFailed;
}

}  // namespace ombrel::cli
