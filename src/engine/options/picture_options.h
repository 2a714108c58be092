// Options for the picture: size, rate, aspect, crop, pad, pixel and sample
// formats, quantiser settings and codec tags.
#pragma once

#include <optional>
#include <string>

#include "engine/options/option_state.h"
#include "engine/support/engine_log.h"

namespace ombrel::options {

enum class Side { Top, Bottom, Left, Right };

void SetFrameRate(OptionState& options, const std::string& rate);
void SetFrameSize(OptionState& options, const std::string& size);
void SetAspect(OptionState& options, const std::string& aspect);
// Option "fpsmax"; throws FFMpegException for a text that is no rate.
void SetHighestFrameRate(OptionState& options, const std::string& rate);
// A negative size changes nothing.
void SetCrop(OptionState& options, Side side, int size);
void SetPad(OptionState& options, Side side, int size);
// The frame aspect ratio the encoded pictures are shown at: an "aspect"
// option's as it is; the source's made that of the area the crops leave,
// so that cropping keeps the pixels' shape.
float ShownFrameAspect(const OptionState& options);
// The frame aspect ratio of what the crops leave of a width x height
// picture shown at frameAspect.
float CroppedFrameAspect(const OptionState& options, float frameAspect, int width, int height);
// The colour (red in the lowest byte) as the Y, U, V of the padding.
void SetPadColor(OptionState& options, int rgb);
// "list" logs every format the libraries know instead; empty: none (the
// source's). Raises FFMpegException for a name the libraries do not know.
void SetPixelFormat(OptionState& options, const EngineLog& log, const std::string& name);
void SetSampleFormat(OptionState& options, const EngineLog& log, const std::string& name);
void SetQScale(OptionState& options, float scale);
// 64 comma-separated coefficients.
void SetMatrix(std::optional<QuantMatrix>& matrix, const std::string& text);
// Four characters, the first in the lowest byte; another length raises an
// AssertionError with lengthMessage.
void SetCodecTag(CodecTag& tag, const std::string& text, const char* lengthMessage);

inline constexpr const char* kVideoTagLength = "video tag parameter must be 4 chars";
inline constexpr const char* kAudioTagLength = "audio tag parameter must be 4 chars";

}  // namespace ombrel::options
