// Everything one engine holds between conversions: its options, the library
// option holders, the opened files, hook modules and what the last
// conversion left. What one conversion makes lives in its TranscodeRun. The facade keeps it behind
// a pointer so that its users never see the libraries' headers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_events.h"
#include "engine/hooks/frame_hook_modules.h"
#include "engine/hooks/hook_time_ranges.h"
#include "engine/opening/input_file.h"
#include "engine/opening/output_file.h"
#include "engine/options/option_context.h"
#include "engine/options/option_holders.h"
#include "engine/options/option_state.h"
#include "engine/transcode/run_control.h"

namespace ombrel {

struct EngineState {
  OptionContext Context() {
    return {options, holders, EngineLog(events), inputs, outputs, hookModules};
  }

  OptionState options;
  OptionHolders holders;
  HookModuleList hookModules;
  std::vector<InputFile> inputs;
  std::vector<OutputFile> outputs;
  std::string lastError;
  bool filterChainInUse = false;
  EngineEvents* events = nullptr;
  // Stop and pause requests of the running conversion; shared with the
  // engines that follow this one's (FollowRunControlOf).
  std::shared_ptr<RunControl> control = std::make_shared<RunControl>();
  // Whether the last conversion ran to its end (not stopped, not failed,
  // its input whole).
  bool finished = false;
  // Why the last conversion's input ended before its time; empty otherwise.
  std::string incompleteReason;
  // Where the last conversion's outputs were put in place, one per output
  // file; empty for one that was not kept.
  std::vector<std::string> writtenOutputNames;
  // What the last conversion did not keep (TCustomFFmpeg::Warnings).
  std::vector<std::string> warnings;
  // Bit 0: show the pictures being encoded in the preview; read and written
  // under the preview lock.
  uint32_t engineFlags = 0;
  // Where the frame-hook modules run when no handler decides, ordered by end.
  std::vector<HookTimeRange> hookRanges;
  // Codec threads the driver gives each decoder and encoder, unless option
  // "threads" sets them.
  int codecThreads = 1;
  // Microseconds between progress reports.
  int64_t progressInterval = 500000;
  // Counts of the rounded quantisers of the first video output, one per
  // report (option "qphist"); kept for the engine's life, across runs.
  std::array<int, 52> qpHistogram{};
};

}  // namespace ombrel
