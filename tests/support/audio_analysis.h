// Decoding a sound stream into one channel of float samples.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace ombrel::testing {

struct DecodedAudio {
  int sampleRate = 0;
  int channels = 0;            // of the stream; samples holds their mean
  double startSeconds = 0.0;   // presentation time of the first sample
  std::vector<float> samples;  // full scale 1.0

  double DurationSeconds() const;
  double EndSeconds() const { return startSeconds + DurationSeconds(); }
  // Index of the sample playing at seconds, clamped to the samples.
  size_t IndexAt(double seconds) const;
};

// Decodes a sound stream (streamIndex < 0: the file's best one), mixing its
// channels into one; throws MediaError when the file cannot be read.
DecodedAudio DecodeAudio(const std::filesystem::path& file, int streamIndex = -1);

// Decodes one channel (0 = the layout's first) of a sound stream as it is,
// without mixing; throws MediaError when the file cannot be read or has no
// such channel.
DecodedAudio DecodeAudioChannel(const std::filesystem::path& file, int streamIndex, int channel);

}  // namespace ombrel::testing
