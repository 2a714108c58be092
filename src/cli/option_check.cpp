/*
 * Tries engine options and prints library versions without converting a file. The media libraries
 * are bound before the engine or a version call is used; the option checks then silence the
 * library log and prepare an engine of their own. CheckOptions answers with an exit code and
 * printed text, while the two refusing functions raise UsageError.
 */
#include "cli/option_check.h"

#include "binding/library_binding.h"
#include "binding/library_log.h"
#include "binding/media_libraries.h"
#include "cli/display_text.h"
#include "cli/usage_error.h"
#include "engine/custom_ffmpeg.h"

namespace ombrel::cli {
namespace {

// Engine messages go to out.
class PrintedEvents : public EngineEvents {
 public:
  explicit PrintedEvents(std::ostream& out) : out_(out) {}
  void OnLog(int, const std::string& text) override { out_ << TerminalSafe(text) << "\n"; }

 private:
  std::ostream& out_;
};

bool BindLibraries(std::ostream& errors) {
  if (BindMediaLibraries(DefaultLibraryFolder(), true)) return true;
  errors << TerminalSafe(MediaLibrariesError()) << "\n";
  return false;
}

// What the libraries log while options are tried is in the refusal's own
// message (the conversion's log routing replaces this later).
void DropLibraryLog() { InstallLibraryLogCallback(nullptr); }

// The major number sits above the low 16 bits, minor and micro in a byte each: 3940198 (0x3C1F66)
// gives 60.31.102.
std::string VersionText(unsigned value) {
  return std::to_string(value >> 16) + "." + std::to_string((value >> 8) & 0xFF) + "." +
         std::to_string(value & 0xFF);
}

}  // namespace

int CheckOptions(const std::vector<std::string>& lines, std::ostream& out, std::ostream& errors) {
  if (!BindLibraries(errors)) return 1;
  DropLibraryLog();
  // Declared before the engine so that it is destroyed after it: the engine is handed a bare
  // pointer to it.
  PrintedEvents events(out);
  TCustomFFmpeg engine;
  engine.SetEvents(&events);
  engine.Prepare();
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  try {
    // As the conversion would parse them, but without loading a module:
    // a check runs nothing.
    engine.TryOptionText(text);
  } catch (const std::exception& error) {
    errors << "Option error: " << TerminalSafe(error.what()) << "\n";
    return 2;
  }
  out << "Options accepted.\n";
  return 0;
}

void RefuseUnusableEngineOptions(const std::vector<std::string>& lines) {
  if (lines.empty() || !BindMediaLibraries(DefaultLibraryFolder(), true)) return;
  DropLibraryLog();
  TCustomFFmpeg engine;
  engine.Prepare();
  // One call per line, unlike the joined text of CheckOptions, so that the error can name the line
  // at fault.
  for (const std::string& line : lines) {
    try {
      engine.CheckOptionText(line);
    } catch (const std::exception& error) {
      throw UsageError("--option " + line + ": " + error.what());
    }
  }
}

void RefuseOptionReachingOut(const std::string& line, const std::string& allowedBy) {
  if (!BindMediaLibraries(DefaultLibraryFolder(), true)) {
    throw UsageError(line + ": cannot be checked, " + MediaLibrariesError());
  }
  DropLibraryLog();
  TCustomFFmpeg engine;
  engine.Prepare();
  // Only the name before the first = is judged; without one, find gives npos and the whole line
  // counts as the name. An empty answer lets the option pass.
  const std::string reach = engine.ReachBeyondConversion(line.substr(0, line.find('=')));
  if (!reach.empty()) {
    throw UsageError(line + ": " + reach + "; only " + allowedBy + " lets it");
  }
}

int PrintLibraryVersions(std::ostream& out, std::ostream& errors) {
  if (!BindLibraries(errors)) return 1;
  out << "Media libraries: avcodec " << VersionText(lav::avcodec_version()) << ", avformat "
      << VersionText(lav::avformat_version()) << ", avutil " << VersionText(lav::avutil_version())
      << ", swscale " << VersionText(lav::swscale_version()) << ", swresample "
      << VersionText(lav::swresample_version()) << ", avfilter "
      << VersionText(lav::avfilter_version()) << "\n";
  return 0;
}

}  // namespace ombrel::cli
