// Measuring the test sound: its level, its tone and where the beep starts.
#pragma once

#include <optional>

#include "support/audio_analysis.h"

namespace ombrel::testing {

// Root mean square of the samples from fromSeconds to toSeconds.
double RmsLevel(const DecodedAudio& audio, double fromSeconds, double toSeconds);

// The strongest frequency, in Hz to within about 1 Hz, between fromSeconds
// and toSeconds (take at least 0.1 s). Scans up to 8 kHz or the Nyquist
// frequency.
double DominantFrequency(const DecodedAudio& audio, double fromSeconds, double toSeconds);

// Presentation time of the beep's first loud sample: the first 10 ms window
// whose level is more than twice the tone's (the median window's), refined to
// the first sample louder than twice the tone's peak. None without a beep.
std::optional<double> FindBeepStart(const DecodedAudio& audio);

}  // namespace ombrel::testing
