/*
 * Reaches through an engine's state_ and shows parts of it directly. The references handed out
 * point into the live state, so they follow later changes and must not outlive the engine.
 */
#include "engine/engine_testing.h"

#include <utility>

#include "engine/engine_state.h"

namespace ombrel {

const OptionState& EngineTesting::Options(const TCustomFFmpeg& engine) {
  return engine.state_->options;
}

const OptionHolders& EngineTesting::Holders(const TCustomFFmpeg& engine) {
  return engine.state_->holders;
}

const OutputFile& EngineTesting::Output(const TCustomFFmpeg& engine, int index) {
  // at() throws std::out_of_range for an index outside the table, a negative one included.
  return engine.state_->outputs.at(index);
}

bool EngineTesting::FilterChainInUse(const TCustomFFmpeg& engine) {
  return engine.state_->filterChainInUse;
}

const std::vector<HookTimeRange>& EngineTesting::HookTimeRanges(const TCustomFFmpeg& engine) {
  return engine.state_->hookRanges;
}

void EngineTesting::AdoptInputFile(TCustomFFmpeg& engine, InputFile&& file) {
  // Growing the vector may move its elements, so references into inputs taken earlier become
  // invalid.
  engine.state_->inputs.push_back(std::move(file));
}

}  // namespace ombrel
