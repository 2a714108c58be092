#include "probe/av_probe.h"

namespace ombrel {

TAVProbe::~TAVProbe() { TAVProbe::Close(); }

void TAVProbe::Close() {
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
