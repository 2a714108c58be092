// What a size target can be kept with.
#include "component/size_target.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrel {
namespace {

// Fills one output record per case and compares the whole text SizeTargetRefusal gives for it,
// where an empty text means the size can be kept. Encoder, disc target, copied or disabled
// pictures and the user's own option lines each decide some of the cases. The record is the only
// input: the test opens no media and encodes nothing.
TEST(SizeTargetRefusalTest, SaysWhyARecordCannotKeepToASize) {
  const struct {
    const char* name;
    void (*fill)(TOutputOptions&);
    const char* refusal;  // empty: kept
  } cases[] = {
      {"x264", [](TOutputOptions& o) { o.VideoCodec = "libx264"; }, ""},
      {"a DVD",
       [](TOutputOptions& o) {
         o.VideoCodec = "mpeg2video";
         o.TargetType = 3;
       },
       ""},
      {"copied pictures", [](TOutputOptions& o) { o.VideoCodec = "copy"; },
       "its pictures are copied or left out, not encoded"},
      {"no pictures",
       [](TOutputOptions& o) {
         o.VideoCodec = "libx264";
         // The first case keeps libx264, so the refusal here comes from DisableVideo alone.
         o.DisableVideo = true;
       },
       "its pictures are copied or left out, not encoded"},
      {"a VCD",
       [](TOutputOptions& o) {
         o.VideoCodec = "mpeg1video";
         o.TargetType = 1;
       },
       "a VCD's pictures have a fixed bit rate of 1150 kbit/s"},
      {"an encoder not measured", [](TOutputOptions& o) { o.VideoCodec = "libtheora"; },
       "the encoder libtheora is not known to keep to a size"},
      {"the container's choice", [](TOutputOptions&) {},
       "the encoder the container chooses is not known to keep to a size"},
      {"the user's bit rate",
       [](TOutputOptions& o) {
         o.VideoCodec = "libx264";
         o.UserOptions = "b=500k\n";
       },
       "option b is one the passes set"},
      {"the user's x265 parameters",
       [](TOutputOptions& o) {
         o.VideoCodec = "libx265";
         o.UserOptions = "x265-params=aq-mode=3\n";
       },
       "option x265-params is one the passes set"},
      {"another encoder's parameters",
       [](TOutputOptions& o) {
         o.VideoCodec = "libx265";
         // Parameters count against the size only when they belong to the chosen encoder: with
         // libx265, x265-params is refused above while x264-params passes here.
         o.UserOptions = "x264-params=aq-mode=3\n";
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOutputOptions output;
    c.fill(output);
    EXPECT_EQ(SizeTargetRefusal(output), c.refusal);
  }
}

}  // namespace
}  // namespace ombrel
