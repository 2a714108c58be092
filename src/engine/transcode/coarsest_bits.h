// How few bits the libraries' own rate control (MPEG-1, MPEG-2, MPEG-4 and
// their kin) can get pictures down to, read from the statistics its first
// pass wrote. Its second pass cannot be opened for fewer, and the library
// then frees its rate equation twice (the process aborts): such a rate is
// refused before.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrel {

// The coarsest quantisers the rate control may choose: as the libraries
// leave them, 31, and for intra pictures 0.8 of it.
struct CoarsestQuantisers {
  double intra = 31 * 0.8;
  double other = 31;
};

struct CoarsestPictures {
  double bits = 0;
  int64_t pictures = 0;
};

// The bits of the pictures a statistics text describes, each at its type's
// coarsest quantiser: their texture bits grow with the inverse of the
// quantiser, their motion and other bits stay. Lines as the encoder writes
// them: "in:0 out:0 type:1 q:821 itex:403548 ptex:0 mv:0 misc:1273 ...;".
// None for a text without a picture.
std::optional<CoarsestPictures> CoarsestBits(std::string_view statistics,
                                             const CoarsestQuantisers& quantisers = {});

// Whether a second pass can be opened at bitrate (bits/s) for pictures that
// take coarsestBitrate at the coarsest: with a margin, as the estimate
// misses the library's own by about 1 %.
bool SecondPassReaches(double coarsestBitrate, double bitrate);

}  // namespace ombrel
