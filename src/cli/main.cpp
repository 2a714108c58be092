// Command-line front end. Conversions are not available here yet: it binds
// the media libraries, checks option texts and prints what it found.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "binding/library_binding.h"
#include "binding/media_libraries.h"
#include "engine/custom_ffmpeg.h"

namespace {

void PrintHelp() {
  std::cout << "Ombrel MP4 Converter\n\n"
               "Usage: ombrel-convert [--check NAME=VALUE ...]\n\n"
               "  --check NAME=VALUE   check conversion options (one per argument)\n"
               "  --help               show this text\n\n"
               "The media libraries are taken from the LibAV folder beside the program,\n"
               "else from the system.\n";
}

void PrintLibraryVersions() {
  const auto version = [](unsigned value) {
    return std::to_string(value >> 16) + "." + std::to_string((value >> 8) & 0xFF) + "." +
           std::to_string(value & 0xFF);
  };
  std::cout << "Media libraries: avcodec " << version(lav::avcodec_version()) << ", avformat "
            << version(lav::avformat_version()) << ", avutil " << version(lav::avutil_version())
            << ", swscale " << version(lav::swscale_version()) << ", swresample "
            << version(lav::swresample_version()) << ", avfilter "
            << version(lav::avfilter_version()) << "\n";
}

// Engine messages go to standard output.
class PrintedEvents : public ombrel::EngineEvents {
 public:
  void OnLog(int, const std::string& text) override { std::cout << text << "\n"; }
};

int CheckOptions(const std::vector<std::string>& lines) {
  PrintedEvents events;
  ombrel::TCustomFFmpeg engine;
  engine.SetEvents(&events);
  engine.Prepare();
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  try {
    engine.ParseOptionText(text);
  } catch (const std::exception& error) {
    std::cerr << "Option error: " << error.what() << "\n";
    return 2;
  }
  std::cout << "Options accepted.\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> checks;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      PrintHelp();
      return 0;
    }
    if (argument == "--check" && i + 1 < argc) {
      checks.emplace_back(argv[++i]);
      continue;
    }
    std::cerr << "Unknown argument: " << argument << "\n\n";
    PrintHelp();
    return 2;
  }
  if (!ombrel::BindMediaLibraries(ombrel::DefaultLibraryFolder(), true)) {
    std::cerr << ombrel::MediaLibrariesError() << "\n";
    return 1;
  }
  if (!checks.empty()) return CheckOptions(checks);
  PrintHelp();
  std::cout << "\n";
  PrintLibraryVersions();
  return 0;
}
