// An engine that converts test media into a temporary folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "engine_fixture.h"
#include "fixture_catalogue.h"
#include "support/temp_folder.h"

namespace ombrel::testing {

class TranscodeTest : public EngineTest {
 protected:
  // Opens input (a catalogue name or a path) with inputOptions, then output
  // with outputOptions, and converts; the message of the first failure, or ""
  // when the conversion ended normally. The engine's files are released
  // afterwards.
  std::string Convert(const std::string& input, const std::string& inputOptions,
                      const std::filesystem::path& output, const std::string& outputOptions = "");
  // Opens and sets up the same way without converting; "" when both opened.
  std::string Open(const std::string& input, const std::string& inputOptions,
                   const std::filesystem::path& output, const std::string& outputOptions = "");
  // Converts what Open opened; "" or the failure message. Releases the files.
  std::string Run();
  // Runs on a worker thread and asks for a stop after delay; "" or the
  // failure message.
  std::string RunAndStopAfter(std::chrono::milliseconds delay);

  static std::string MediaPath(const std::string& name);

  TempFolder folder;
};

}  // namespace ombrel::testing
