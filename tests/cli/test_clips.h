// Clips the tests write themselves, video only (the mpeg4 encoder at 25 frames
// per second, in AVI): a long one whose conversion still runs when a test
// acts on it, and a noisy one whose size follows the bit rate it is given.
// The media libraries must be bound.
#pragma once

#include <filesystem>

namespace ombrel::testing {

inline constexpr int kClipFrameRate = 25;

enum class ClipPicture {
  kMovingBar,  // grey with a light bar moving right: cheap to encode
  kNoise,      // every pixel random: no encoder squeezes it
};

// Throws MediaError.
void WriteClip(const std::filesystem::path& file, int seconds, int width, int height,
               ClipPicture picture);

}  // namespace ombrel::testing
