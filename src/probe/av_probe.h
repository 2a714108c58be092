// The probe every user creates: the base probe plus room for the picture
// decoding resources of a probe that shows frames.
#pragma once

#include <cstdint>
#include <memory>

#include "binding/library_objects.h"
#include "probe/custom_av_probe.h"

namespace ombrel {

class TAVProbe : public TCustomAVProbe {
 public:
  TAVProbe() = default;
  ~TAVProbe() override;

  // Releases the picture decoding resources, then the file.
  void Close() override;

 protected:
  // Filled by probes that decode pictures; nothing here fills them.
  CodecContextPtr decoder_;
  ScalerPtr scaler_;
  FramePtr decodedPicture_;
  FramePtr scaledPicture_;
  std::unique_ptr<uint8_t, LibraryMemoryDeleter> frameBuffer_;
};

}  // namespace ombrel
