// A look-ahead peak limiter for sound in float planes. No sample leaves it
// above its ceiling, and its gain goes down only around the peaks that need
// it: it sees each sample a look-ahead ahead of letting it out, ramps the
// gain down over that time to what the coming peak needs, and lets it back
// up smoothly (release) once the peaks have passed. Quiet sound goes
// through unchanged, only later by the look-ahead.
#pragma once

#include <cstdint>
#include <vector>

namespace ombrel {

class PeakLimiter {
 public:
  // Sound of that many channels at sampleRate; ceiling: the largest
  // absolute sample value let out (1.0 is full scale).
  PeakLimiter(int channels, int sampleRate, float ceiling);

  // Limits count samples of each plane in place. The sound comes out later
  // by the look-ahead: the samples let out are written from the planes'
  // start, and until the limiter is full it lets out fewer than it took.
  // Returns the samples written.
  int Process(float* const* planes, int count);
  // Lets out what it holds, as if silence followed. The planes must have
  // room for LookAhead() samples. Returns the samples written.
  int Drain(float* const* planes);

  // Samples taken but not let out yet.
  int HeldSamples() const;
  int LookAhead() const { return lookAhead_; }

 private:
  // The gain for the sample leaving as one of that absolute peak comes in.
  double NextGain(float peak);

  struct WindowEntry {
    int64_t sample;
    double gain;
  };

  int channels_;
  int lookAhead_;
  float ceiling_;
  double releaseStep_;  // share of the way back to unity gain per sample
  int64_t taken_ = 0;   // samples taken so far

  // The last lookAhead_ samples taken, per channel (channel-major).
  std::vector<float> delayed_;
  int delayPosition_ = 0;

  // The lowest gain the samples of the look-ahead window need: a queue of
  // window entries with gains rising from front to back, in a ring.
  std::vector<WindowEntry> lowest_;
  int lowestFront_ = 0;
  int lowestCount_ = 0;

  // The needed gain with its release, averaged over the window: the ramp.
  double envelope_ = 1.0;
  std::vector<double> ramp_;
  int rampPosition_ = 0;
  double rampSum_ = 0.0;
};

}  // namespace ombrel
