/*
 * Turns channels of samples into one loudness figure. Each channel is filtered over its whole
 * length, then the channels are cut into the same overlapping blocks and summed by weight into one
 * power per block. The powers are averaged twice, the first average setting the gate for the
 * second. Averaging is done on powers; decibels serve for comparing with a gate and for the
 * result.
 */
#include "support/loudness.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "support/audio_analysis.h"
#include "support/media_input.h"

namespace ombrel::testing {
namespace {

constexpr double kBlockSeconds = 0.4;
constexpr double kStepSeconds = 0.1;  // blocks overlap by three quarters
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;
constexpr double kSurroundWeight = 1.41;

// A biquad in direct form I, its coefficients normalised to a0 = 1.
struct Biquad {
  // The state is the last two inputs and outputs, so one object serves one channel, fed in order
  // from its first sample.
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  double operator()(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older value moves first; the other way round, x2 would receive the new input.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The first stage: a high shelf of about +4 dB above 1.7 kHz (the head's
// effect), from its analogue prototype by the bilinear transform at the
// sample rate.
Biquad HighShelf(int sampleRate) {
  constexpr double kHz = 1681.974450955533;
  constexpr double kGainDb = 3.999843853973347;
  constexpr double kQ = 0.7071752369554196;
  const double k = std::tan(std::numbers::pi * kHz / sampleRate);
  const double vh = std::pow(10.0, kGainDb / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / kQ + k * k;
  // At zero frequency numerator and denominator both sum to 4k²/a0, so the lows pass at gain 1; at
  // half the sample rate the gain is vh, about 1.585.
  return {(vh + vb * k / kQ + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / kQ + k * k) / a0,
          2.0 * (k * k - 1.0) / a0, (1.0 - k / kQ + k * k) / a0};
}

// The second stage: the revised low-frequency B curve, a high-pass at 38 Hz.
Biquad HighPass(int sampleRate) {
  constexpr double kHz = 38.13547087602444;
  constexpr double kQ = 0.5003270373238773;
  const double k = std::tan(std::numbers::pi * kHz / sampleRate);
  const double a0 = 1.0 + k / kQ + k * k;
  // The numerator sums to 0, which removes a constant offset. It is not divided by a0, so the
  // highest frequencies pass at a0, about 1.005 at 48 kHz.
  return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / kQ + k * k) / a0};
}

std::vector<double> KWeighted(const std::vector<float>& samples, int sampleRate) {
  Biquad shelf = HighShelf(sampleRate);
  Biquad highPass = HighPass(sampleRate);
  std::vector<double> weighted(samples.size());
  std::transform(samples.begin(), samples.end(), weighted.begin(),
                 [&](float sample) { return highPass(shelf(sample)); });
  return weighted;
}

// The offset makes up for the filters' gain near 1 kHz: a full-scale sine there in one channel of
// weight 1 reads about -3.01. A power of 0 would give minus infinity, so callers rule it out
// first.
double Lufs(double weightedPower) { return -0.691 + 10.0 * std::log10(weightedPower); }

// The weighted power of each 400 ms block.
std::vector<double> BlockPowers(const std::vector<std::vector<double>>& channels,
                                const std::vector<double>& weights, int sampleRate) {
  const auto block = static_cast<size_t>(std::lround(kBlockSeconds * sampleRate));
  const auto step = static_cast<size_t>(std::lround(kStepSeconds * sampleRate));
  const size_t length = channels.empty() ? 0 : channels.front().size();
  std::vector<double> powers;
  // At 48 kHz a block is 19200 samples and a step 4800, so one second gives 7 blocks, starting at
  // 0 to 28800. A tail too short for a block is dropped, and a sound under 0.4 s yields none.
  for (size_t start = 0; start + block <= length; start += step) {
    double power = 0;
    for (size_t channel = 0; channel < channels.size(); ++channel) {
      const auto from = channels[channel].begin() + static_cast<ptrdiff_t>(start);
      const double squares =
          std::inner_product(from, from + static_cast<ptrdiff_t>(block), from, 0.0);
      power += weights[channel] * squares / static_cast<double>(block);
    }
    powers.push_back(power);
  }
  return powers;
}

// The mean power of the blocks louder than gate (LUFS); 0 when none is.
double MeanAbove(const std::vector<double>& powers, double gate) {
  double sum = 0;
  int count = 0;
  for (const double power : powers) {
    if (power > 0 && Lufs(power) > gate) {
      sum += power;
      ++count;
    }
  }
  return count > 0 ? sum / count : 0.0;
}

// BS.1770's weight of a channel: the surrounds count 1.41, the
// low-frequency channel not at all.
double ChannelWeight(AVChannel channel) {
  switch (channel) {
    case AV_CHAN_LOW_FREQUENCY:
    case AV_CHAN_LOW_FREQUENCY_2: return 0.0;
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_BACK_RIGHT:
    case AV_CHAN_SURROUND_DIRECT_LEFT:
    case AV_CHAN_SURROUND_DIRECT_RIGHT: return kSurroundWeight;
    default: return 1.0;
  }
}

}  // namespace

double IntegratedLoudness(const std::vector<std::vector<float>>& channels,
                          const std::vector<double>& weights, int sampleRate) {
  std::vector<std::vector<double>> weighted;
  for (const std::vector<float>& samples : channels) {
    weighted.push_back(KWeighted(samples, sampleRate));
  }
  const std::vector<double> powers = BlockPowers(weighted, weights, sampleRate);
  const double ungated = MeanAbove(powers, kAbsoluteGate);
  if (ungated <= 0) return kAbsoluteGate;
  // With half the blocks at -20 and half at -60, the first average is about -23 and the gate -33,
  // so the quiet half drops out and the result is -20. The loudest block is never below the
  // average, so at least one passes and Lufs gets a positive power.
  const double gated = MeanAbove(powers, std::max(kAbsoluteGate, Lufs(ungated) + kRelativeGate));
  return Lufs(gated);
}

double IntegratedLoudnessOf(const std::filesystem::path& file) {
  const InputContextPtr opened = OpenMedia(file);
  const int stream = lav::av_find_best_stream(opened.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) throw MediaError("no sound in " + file.string());
  // The layout belongs to the opened file, so opened must live until the loop is done with it.
  const AVChannelLayout& layout = opened->streams[stream]->codecpar->ch_layout;
  std::vector<std::vector<float>> channels;
  std::vector<double> weights;
  int sampleRate = 0;
  for (int index = 0; index < layout.nb_channels; ++index) {
    DecodedAudio channel = DecodeAudioChannel(file, stream, index);
    sampleRate = channel.sampleRate;
    channels.push_back(std::move(channel.samples));
    weights.push_back(ChannelWeight(lav::av_channel_layout_channel_from_index(&layout, index)));
  }
  // Decoders may end channels a few samples apart.
  size_t length = SIZE_MAX;
  for (const auto& samples : channels) length = std::min(length, samples.size());
  // BlockPowers takes its length from the first channel alone, so a shorter one after it would be
  // read past its end.
  for (auto& samples : channels) samples.resize(length);
  return IntegratedLoudness(channels, weights, sampleRate);
}

}  // namespace ombrel::testing
