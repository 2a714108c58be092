// What the engine's own tests look at inside an engine, and the input they
// hand it without a file. Not for the front ends: they see only
// TCustomFFmpeg's operations.
#pragma once

#include <vector>

#include "engine/custom_ffmpeg.h"

namespace ombrel {

struct EngineTesting {
  static const OptionState& Options(const TCustomFFmpeg& engine);
  static const OptionHolders& Holders(const TCustomFFmpeg& engine);
  static const OutputFile& Output(const TCustomFFmpeg& engine, int index);
  // Whether the last opened output runs its video through a filter graph.
  static bool FilterChainInUse(const TCustomFFmpeg& engine);
  static const std::vector<HookTimeRange>& HookTimeRanges(const TCustomFFmpeg& engine);
  // Appends an opened input to the input table.
  static void AdoptInputFile(TCustomFFmpeg& engine, InputFile&& file);
};

}  // namespace ombrel
