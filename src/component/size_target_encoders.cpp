#include "component/size_target_encoders.h"

#include <algorithm>
#include <array>

namespace ombrel {
namespace {

using P = SizeTargetPasses;

// The libraries' own encoders share one rate control: near the coarsest
// quantiser its second pass lands up to 3 % above the rate, made to make up
// within a quarter of a second's bits.
constexpr double kLibraryShare = 0.96;
constexpr double kLibraryTolerance = 0.25;

constexpr std::array<SizeTargetEncoder, 16> kEncoders = {{
    // Its rate tolerance as the libraries leave it lets two passes of a few
    // seconds of noise land 5 % over, of ten seconds 10 % under; a tenth of
    // it holds them to 6 % and 2 % under.
    {"libx264", P::kEngineAndX264, 0.99, false, 0, "x264-params", "ratetol=0.1"},
    {"libx265", P::kX265, 0.99},
    {"libvpx-vp9", P::kEngine, 0.95},
    {"libxvid", P::kEngine, 0.97},
    // CBR: its VBR misses by a quarter and more in one pass.
    {"libsvtav1", P::kOne, 0.95, false, 0, "svtav1-params", "rc=2"},
    {"mpeg4", P::kEngine, kLibraryShare, true, kLibraryTolerance},
    {"mpeg1video", P::kEngine, kLibraryShare, true, kLibraryTolerance},
    {"mpeg2video", P::kEngine, kLibraryShare, true, kLibraryTolerance},
    {"msmpeg4", P::kEngine, kLibraryShare, true, kLibraryTolerance},
    {"msmpeg4v2", P::kEngine, kLibraryShare, true, kLibraryTolerance},
    {"wmv1", P::kEngine, kLibraryShare, true, kLibraryTolerance},
    {"wmv2", P::kEngine, kLibraryShare, true, kLibraryTolerance},
    {"h263", P::kEngine, kLibraryShare, true, kLibraryTolerance},
    {"flv", P::kEngine, kLibraryShare, true, kLibraryTolerance},
    {"rv10", P::kEngine, kLibraryShare, true, kLibraryTolerance},
    {"rv20", P::kEngine, kLibraryShare, true, kLibraryTolerance},
}};

}  // namespace

const SizeTargetEncoder* SizeTargetEncoderOf(const std::string& codec) {
  const auto row = std::find_if(kEncoders.begin(), kEncoders.end(),
                                [&](const SizeTargetEncoder& e) { return e.codec == codec; });
  return row == kEncoders.end() ? nullptr : &*row;
}

}  // namespace ombrel
