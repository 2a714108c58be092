// The clip every measurement converts: 1280x720 at 25 frames per second in
// H.264 (libx264, preset veryfast) with AAC stereo sound at 44100 Hz, written
// once and kept. The same content at another size is the source of the
// workers' memory measurement (scripts/worker_memory.sh).
#pragma once

#include <filesystem>

namespace ombrel::bench {

inline constexpr int kClipWidth = 1280;
inline constexpr int kClipHeight = 720;

struct ClipSize {
  int width = kClipWidth;
  int height = kClipHeight;
};

// Writes the clip of the given length (and size) to file unless it is
// already there; true when it was written now. A clip is written under a
// passing name and renamed when complete, so an interrupted run leaves no
// half clip.
bool EnsureClip(const std::filesystem::path& file, int seconds, ClipSize size = {});

}  // namespace ombrel::bench
