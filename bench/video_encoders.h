// The video encoders the benchmark measures and how it drives each one: the
// settings the program's presets give it (a bit rate for MPEG-4 and H.264 as
// the first presets had it, constant quality for H.265 and AV1).
#pragma once

#include <string>

#include "conversion_settings.h"

namespace ombrel::bench {

// Whether the benchmark knows the encoder of that name.
bool IsMeasuredEncoder(const std::string& name);

// Sets the rate control, the tag and the encoder's own options of
// settings.videoEncoder (one IsMeasuredEncoder knows).
void TakeEncoderSettings(ConversionSettings& settings);

// The AV1 encoder the bound libraries have: libsvtav1, else libaom-av1 (the
// engine's stand-in when a preset asks for libsvtav1). After binding.
std::string Av1EncoderInUse();

// The encoder a name asks for: "av1" is Av1EncoderInUse(), any other name
// itself. After binding.
std::string EncoderOfName(const std::string& name);

}  // namespace ombrel::bench
