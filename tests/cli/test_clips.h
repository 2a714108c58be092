// Clips the tests write themselves, video only (the mpeg4 encoder at 25 frames
// per second, in AVI): a long one whose conversion still runs when a test
// acts on it, and noisy ones whose size follows the bit rate they are given.
// The media libraries must be bound.
#pragma once

#include <filesystem>

namespace ombrel::testing {

inline constexpr int kClipFrameRate = 25;

enum class ClipPicture {
  kMovingBar,  // grey with a light bar moving right: cheap to encode
  kNoise,      // every pixel random: no encoder squeezes it
  kGrain,      // a moving gradient under fine grain, like film: pictures that
               // follow each other, and detail every encoder spends bits on
};

// Long enough that converting it, upscaled to a large picture at a high
// rate, keeps the H.264 encoder busy: it still runs when a test acts on it.
inline constexpr int kLongClipSeconds = 120;

// Throws MediaError.
void WriteClip(const std::filesystem::path& file, int seconds, int width, int height,
               ClipPicture picture);
// A kLongClipSeconds clip of the moving bar at 320x240. Throws MediaError.
void WriteLongClip(const std::filesystem::path& file);

}  // namespace ombrel::testing
