// Integrated loudness as EBU R128 measures it (ITU-R BS.1770): each channel
// K-weighted (a high shelf for the head, a high-pass for the low end), mean
// squares over 400 ms blocks that overlap by three quarters, summed with
// the channels' weights (surrounds 1.41, the low-frequency channel left
// out), and averaged over the blocks above the absolute gate (-70 LUFS) and
// above the relative gate (10 LU below the first average).
#pragma once

#include <filesystem>
#include <vector>

namespace ombrel::testing {

// LUFS of the channels' samples (full scale 1.0, all equally long) with
// their weights; -70 or lower (the absolute gate) when every block is
// quieter than that.
double IntegratedLoudness(const std::vector<std::vector<float>>& channels,
                          const std::vector<double>& weights, int sampleRate);

// LUFS of a file's best sound stream, each channel weighted as its layout
// names it. Throws MediaError.
double IntegratedLoudnessOf(const std::filesystem::path& file);

}  // namespace ombrel::testing
