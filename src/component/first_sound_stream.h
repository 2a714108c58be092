// The stream a conversion takes its sound from when nothing chooses one: the
// source's first sound stream.
#pragma once

struct AVFormatContext;
struct AVStream;

namespace ombrel {

// Null when the source has no sound.
const AVStream* FirstSoundStream(const AVFormatContext& source);

}  // namespace ombrel
