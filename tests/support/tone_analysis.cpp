/*
 * Measures level, pitch and beep start on decoded samples. Level and pitch work on a stretch cut
 * out by time. Pitch comes from three scans, each narrower and finer than the one before, so that
 * the costly fine steps cover only a few hertz. The beep search compares short windows with the
 * median level and then looks for the exact sample.
 */
#include "support/tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace ombrel::testing {
namespace {

constexpr double kHighestScannedHz = 8000.0;
constexpr double kLowestScannedHz = 20.0;
constexpr double kCoarseScanSeconds = 0.05;
constexpr double kLevelWindowSeconds = 0.010;
// Applied twice: to a window's level and, scaled to a sine's peak, to single samples.
constexpr double kBeepLevelRatio = 2.0;

std::span<const float> Window(const DecodedAudio& audio, double fromSeconds, double toSeconds) {
  const size_t first = audio.IndexAt(fromSeconds);
  // A reversed range becomes an empty span; otherwise the unsigned subtraction below would wrap
  // around.
  const size_t end = std::max(first, audio.IndexAt(toSeconds));
  return std::span<const float>(audio.samples).subspan(first, end - first);
}

double Rms(std::span<const float> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (const float sample : samples) sum += static_cast<double>(sample) * sample;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// The samples under a Hann window, which keeps a strong tone from leaking
// into far frequencies.
std::vector<double> HannWindowed(std::span<const float> samples) {
  std::vector<double> windowed(samples.size());
  // Dividing by the last index brings the weight to zero at both ends. A single sample would give
  // 0 / 0, so callers need at least two.
  const double last = static_cast<double>(samples.size()) - 1.0;
  for (size_t index = 0; index < samples.size(); ++index) {
    const double weight = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * index / last);
    windowed[index] = samples[index] * weight;
  }
  return windowed;
}

// Power of one frequency (Goertzel's recurrence).
double PowerAt(const std::vector<double>& samples, double hz, int sampleRate) {
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / sampleRate);
  double previous = 0.0;
  double beforePrevious = 0.0;
  for (const double sample : samples) {
    const double current = sample + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  // The squared magnitude follows from the last two states alone, so no complex arithmetic is
  // needed.
  return previous * previous + beforePrevious * beforePrevious -
         coefficient * previous * beforePrevious;
}

// The frequency of most power from lowHz to highHz in steps of stepHz.
double StrongestFrequency(const std::vector<double>& samples, int sampleRate, double lowHz,
                          double highHz, double stepHz) {
  double bestHz = lowHz;
  // Below the power of silence, so the first frequency is taken. On a tie the lower frequency
  // stays.
  double bestPower = -1.0;
  for (double hz = lowHz; hz <= highHz; hz += stepHz) {
    const double power = PowerAt(samples, hz, sampleRate);
    if (power > bestPower) {
      bestPower = power;
      bestHz = hz;
    }
  }
  return bestHz;
}

}  // namespace

double RmsLevel(const DecodedAudio& audio, double fromSeconds, double toSeconds) {
  return Rms(Window(audio, fromSeconds, toSeconds));
}

double DominantFrequency(const DecodedAudio& audio, double fromSeconds, double toSeconds) {
  const std::span<const float> window = Window(audio, fromSeconds, toSeconds);
  if (window.size() < 2) return 0.0;
  // A short stretch finds the peak roughly over the whole band; the whole
  // window then refines it, each scan in steps finer than the window's main
  // lobe.
  const size_t shortLength =
      std::min(window.size(), static_cast<size_t>(kCoarseScanSeconds * audio.sampleRate));
  const std::vector<double> shortStretch = HannWindowed(window.first(shortLength));
  const std::vector<double> samples = HannWindowed(window);
  // Half the spacing of the frequency bins. At 48 kHz the short stretch has 2400 samples and the
  // step is 10 Hz; a whole window of 0.5 s has 24000 samples and a step of 1 Hz.
  const double coarseStep = 0.5 * audio.sampleRate / static_cast<double>(shortLength);
  const double step = 0.5 * audio.sampleRate / static_cast<double>(samples.size());
  const double highest = std::min(kHighestScannedHz, audio.sampleRate / 2.0);
  const double coarse =
      StrongestFrequency(shortStretch, audio.sampleRate, kLowestScannedHz, highest, coarseStep);
  // Two coarse steps to either side leave room for a peak that the short stretch placed slightly
  // off. With the numbers above this scans 20 Hz each way.
  const double medium = StrongestFrequency(samples, audio.sampleRate, coarse - 2.0 * coarseStep,
                                           coarse + 2.0 * coarseStep, step);
  // The last scan covers one step each way in twentieths: 0.05 Hz for a step of 1 Hz.
  return StrongestFrequency(samples, audio.sampleRate, medium - step, medium + step, step / 20.0);
}

std::optional<double> FindBeepStart(const DecodedAudio& audio) {
  // At 48 kHz this is 480 samples. The minimum of 1 keeps the loop below moving at very low rates.
  const size_t windowLength =
      std::max<size_t>(1, static_cast<size_t>(kLevelWindowSeconds * audio.sampleRate));
  const std::span<const float> samples(audio.samples);
  std::vector<double> levels;
  for (size_t first = 0; first + windowLength <= samples.size(); first += windowLength)
    levels.push_back(Rms(samples.subspan(first, windowLength)));
  if (levels.empty()) return std::nullopt;
  std::vector<double> sorted = levels;
  // Works on a copy because levels must stay in time order. The median stands for the tone as long
  // as the beep fills less than half of the windows.
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double toneLevel = sorted[sorted.size() / 2];
  const auto loud = std::find_if(levels.begin(), levels.end(), [toneLevel](double level) {
    return level > kBeepLevelRatio * toneLevel;
  });
  if (loud == levels.end()) return std::nullopt;
  // The beep may begin late in the window before.
  const size_t loudWindow = static_cast<size_t>(loud - levels.begin());
  // If window 7 is the loud one, the search starts at sample 6 * 480 = 2880. The first window has
  // none before it and starts at 0.
  const size_t searchFrom = (loudWindow > 0 ? loudWindow - 1 : 0) * windowLength;
  // A sine's peak is the square root of 2 times its RMS. For a tone level of 0.1, a window must
  // exceed 0.2 and a sample about 0.283.
  const double loudPeak = kBeepLevelRatio * toneLevel * std::numbers::sqrt2;
  for (size_t index = searchFrom; index < samples.size(); ++index) {
    if (std::fabs(samples[index]) > loudPeak)
      return audio.startSeconds + static_cast<double>(index) / audio.sampleRate;
  }
  // Reached when a window is loud enough by level but no sample passes the peak, as a square wave
  // can do, its peak being equal to its level.
  return std::nullopt;
}

}  // namespace ombrel::testing
