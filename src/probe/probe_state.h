// Everything one probe holds: the file it answers for and room for the
// picture decoding resources of a probe that shows frames. TAVProbe keeps it
// behind a pointer so that its users never see the libraries' headers.
#pragma once

#include <cstdint>
#include <memory>

#include "binding/library_objects.h"
#include "probe/custom_av_probe.h"

namespace ombrel {

class ProbeState final : public TCustomAVProbe {
 public:
  ProbeState() = default;
  ~ProbeState() override;

  // Releases the picture decoding resources, then the file.
  void Close() override;

 private:
  // Filled by a probe that decodes pictures; nothing here fills them.
  CodecContextPtr decoder_;
  ScalerPtr scaler_;
  FramePtr decodedPicture_;
  FramePtr scaledPicture_;
  std::unique_ptr<uint8_t, LibraryMemoryDeleter> frameBuffer_;
};

}  // namespace ombrel
