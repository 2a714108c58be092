// The clip every measurement converts: 1280x720 at 25 frames per second in
// H.264 (libx264, preset veryfast) with AAC stereo sound at 44100 Hz, written
// once and kept.
#pragma once

#include <filesystem>

namespace ombrel::bench {

inline constexpr int kClipWidth = 1280;
inline constexpr int kClipHeight = 720;

// Writes the clip of the given length to file unless it is already there;
// true when it was written now. A clip is written under a passing name and
// renamed when complete, so an interrupted run leaves no half clip.
bool EnsureClip(const std::filesystem::path& file, int seconds);

}  // namespace ombrel::bench
