// How each encoder keeps to a size: how it takes two passes, and what share
// of the bits left for the pictures its rate may be set to, so that what it
// misses by still lands under.
#pragma once

#include <string>
#include <string_view>

namespace ombrel {

enum class SizeTargetPasses {
  // The engine's passes: options "pass" and "passlogfile" (the libraries'
  // own rate control, libvpx, libxvid).
  kEngine,
  // Those, and x264's statistics file of its own (option "stats").
  kEngineAndX264,
  // x265's own parameters ("x265-params" pass and stats): its wrapper
  // takes no pass flags.
  kX265,
  // One pass at a constant rate: the encoder's wrapper in the bound
  // libraries keeps no statistics between passes (SVT-AV1).
  kOne,
};

struct SizeTargetEncoder {
  std::string_view codec;
  SizeTargetPasses passes;
  // The share of the pictures' bits their rate is set to: the encoder's
  // misses, measured on noise and grain (its worst) at short and long
  // lengths, fit in the rest.
  double videoShare;
  // The libraries' own rate control (MPEG-1, MPEG-2, MPEG-4 ...): its
  // second pass cannot be opened at a rate its pictures cannot get down to
  // (the library frees its rate equation twice then and the process
  // aborts), so the first pass's statistics are read to tell whether they
  // can.
  bool firstPassShowsReach = false;
  // Seconds of the rate the libraries' rate control may be off by before
  // it makes up for it (option "bt", bits): at the engine's second, a few
  // seconds' pictures land 6 % over. 0: left as it is.
  double toleranceSeconds = 0;
  // The option of the encoder's own that makes it hold its rate closely,
  // and its value; none when it does so as it is.
  std::string_view rateOption = {};
  std::string_view rateValue = {};
};

// The row of an encoder; none for one whose keeping to a size is not known.
const SizeTargetEncoder* SizeTargetEncoderOf(const std::string& codec);

}  // namespace ombrel
