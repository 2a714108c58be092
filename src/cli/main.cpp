// ombrel-convert, the command-line front end: converts files with the
// presets of the settings file through the conversion component, lists the
// presets or what files hold, or checks engine options. See HelpText for
// the options.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/catalogue_access.h"
#include "cli/command_line.h"
#include "cli/convert_command.h"
#include "cli/display_text.h"
#include "cli/help_text.h"
#include "cli/info_command.h"
#include "cli/option_check.h"
#include "cli/usage_error.h"
#include "cli/worker_mode.h"

namespace {

namespace cli = ombrel::cli;

constexpr int kExitUsage = 2;
constexpr int kExitError = 1;

int RunCommand(const cli::CommandLine& line, int& argc, char** argv) {
  if (line.help) {
    std::cout << cli::HelpText();
    return 0;
  }
  if (line.info) return cli::ShowSourceInfo(line, std::cout, std::cerr);
  if (!line.checks.empty()) {
    if (!line.files.empty() || line.listPresets) {
      throw cli::UsageError("--check takes no files and no other command");
    }
    return cli::CheckOptions(line.checks, std::cout, std::cerr);
  }
  const ombrel::PresetCatalogue catalogue = cli::OpenCatalogue(line.configDir);
  if (line.worker.asked) return cli::RunWorker(line, catalogue, argc, argv);
  if (line.listPresets) {
    if (!line.files.empty()) throw cli::UsageError("--list-presets takes no files");
    cli::ListPresets(catalogue, std::cout);
    return 0;
  }
  return cli::ConvertFiles(line, catalogue, argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) makes a write fail, which the program
  // reports, instead of ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    std::cout << cli::HelpText() << "\n";
    return cli::PrintLibraryVersions(std::cout, std::cerr);
  }
  try {
    return RunCommand(cli::ParseCommandLine(arguments), argc, argv);
  } catch (const cli::UsageError& error) {
    // The message may hold a name or a value as typed.
    std::cerr << "ombrel-convert: " << cli::TerminalSafe(error.what()) << std::endl;
    return kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "ombrel-convert: " << cli::TerminalSafe(error.what()) << std::endl;
    return kExitError;
  } catch (...) {
    std::cerr << "ombrel-convert: an unexpected error ended the program" << std::endl;
    return kExitError;
  }
}
