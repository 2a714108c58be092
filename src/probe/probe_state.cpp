#include "probe/probe_state.h"

namespace ombrel {

ProbeState::~ProbeState() { ProbeState::Close(); }

void ProbeState::Close() {
  // The pictures refer to the buffer and the decoder's output, so they go
  // first.
  scaledPicture_.reset();
  decodedPicture_.reset();
  frameBuffer_.reset();
  scaler_.reset();
  decoder_.reset();
  TCustomAVProbe::Close();
}

}  // namespace ombrel
