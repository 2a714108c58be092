// An engine prepared on the system's media libraries, with its log collected.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/custom_ffmpeg.h"
#include "engine/engine_testing.h"
#include "engine/opening/input_file.h"
#include "engine/opening/output_file.h"
#include "engine/options/option_holders.h"
#include "engine/options/option_state.h"
#include "support/bound_libraries.h"

namespace ombrel::testing {

using LogLines = std::vector<std::pair<int, std::string>>;

class EngineTest : public BoundLibrariesTest, public EngineEvents {
 protected:
  void SetUp() override {
    engine.Prepare();
    engine.SetEvents(this);
  }

  void OnLog(int level, const std::string& text) override { log.emplace_back(level, text); }

  const OptionState& options() const { return EngineTesting::Options(engine); }

  // Parses the option text; returns the message of the failure, or "" when
  // every line was applied.
  std::string Parse(const std::string& text) {
    try {
      engine.ParseOptionText(text);
    } catch (const std::exception& error) {
      return error.what();
    }
    return {};
  }

  bool Logged(const std::string& text) const {
    for (const auto& line : log) {
      if (line.second == text) return true;
    }
    return false;
  }

  TCustomFFmpeg engine;
  LogLines log;
};

}  // namespace ombrel::testing
