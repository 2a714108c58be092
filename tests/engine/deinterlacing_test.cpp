// An interlaced source (marked so, or showing woven fields in its first
// pictures) is deinterlaced on its way to an output of whole pictures,
// which shows no combs then; an output coded interlaced keeps its fields.
#include <gtest/gtest.h>

#include <string>

#include "support/comb_measure.h"
#include "support/media_input.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

using DeinterlacingTest = testing::TranscodeTest;

// Woven fields of the moving grating comb about half its pixels by the
// full white-black step; whole pictures stay within a few levels.
constexpr double kCombed = 40;

TEST_F(DeinterlacingTest, MarkedInterlacedSourcesComeOutWhole) {
  for (const char* woven : {fixtures::kInterlaced25, fixtures::kWovenUnmarked}) {
    ASSERT_GT(testing::MeanCombLevel(MediaPath(woven)), kCombed) << woven;
  }
  const struct {
    const char* name;
    const char* source;
    const char* options;
    bool combed;
  } cases[] = {
      {"H.264", fixtures::kInterlaced25, "vcodec=libx264", false},
      {"MPEG-4", fixtures::kInterlaced25, "vcodec=mpeg4\nqscale=2", false},
      {"scaled", fixtures::kInterlaced25, "vcodec=libx264\ns=160x120", false},
      // Woven the same way but marked nothing: the pictures tell.
      {"unmarked", fixtures::kWovenUnmarked, "vcodec=libx264", false},
      {"unmarked, scaled", fixtures::kWovenUnmarked, "vcodec=mpeg4\nqscale=2\ns=160x120", false},
      {"coded interlaced", fixtures::kInterlaced25,
       "vcodec=mpeg2video\nqscale=2\nflags=+ildct+ilme", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = folder / "whole.mkv";
    ASSERT_EQ(Convert(c.source, "", output, c.options), "");
    const double comb = testing::MeanCombLevel(output);
    if (c.combed) {
      EXPECT_GT(comb, kCombed);
    } else {
      EXPECT_LT(comb, 8);
    }
    fs::remove(output);
  }
}

}  // namespace
}  // namespace ombrel
