// How much a video shows the combs of two fields woven together: where the
// rows of one field do not match the rows of the other between them (a
// moving edge in an interlaced picture shown whole).
#pragma once

#include <filesystem>

namespace ombrel::testing {

// The mean, over every picture of the file's best video stream, of how far
// each luma sample lies from the mean of the samples above and below it, in
// 8-bit levels: near 0 for whole pictures, up to about 110 for the woven
// fields of a grating moving across them. Throws MediaError.
double MeanCombLevel(const std::filesystem::path& file);

}  // namespace ombrel::testing
