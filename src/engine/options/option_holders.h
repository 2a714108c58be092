// Library objects used only as templates for library-level options: the
// generic option path writes into them, and the recorded options are later
// copied into the real decoders, encoders and containers.
#pragma once

#include <array>

#include "binding/library_objects.h"

namespace ombrel {

// Media types 0 to 4: video, audio, data, subtitle, attachment.
inline constexpr int kCodecHolderCount = 5;

struct OptionHolders {
  std::array<CodecContextPtr, kCodecHolderCount> codecs;
  FormatContextPtr format;
  ScalerPtr scaler;

  // Creates every holder; the scaler with the given flags.
  void Create(int scalerFlags);
  void Free();
  bool Ready() const { return format != nullptr; }
};

}  // namespace ombrel
