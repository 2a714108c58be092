// How few bits the libraries' own rate control can get pictures down to,
// read from the statistics of its first pass.
#include "engine/transcode/coarsest_bits.h"

#include <gtest/gtest.h>

#include <optional>

namespace ombrel {
namespace {

TEST(CoarsestBitsTest, CountsEachPicturesTextureAtItsTypesCoarsestQuantiser) {
  // An intra picture at quantiser 4 (lambda 472) and a predicted one at 2
  // (236): their texture at 24.8 and 31; motion and other bits as they are.
  const char* statistics =
      "in:0 out:0 type:1 q:472 itex:62000 ptex:0 mv:0 misc:100 fcode:1 bcode:1 mc-var:0 "
      "var:1 icount:300 skipcount:0 hbits:107;\n"
      "in:1 out:1 type:2 q:236 itex:3100 ptex:31000 mv:500 misc:60 fcode:1 bcode:1 mc-var:0 "
      "var:1 icount:3 skipcount:0 hbits:107;\n";
  const double intra = 62000 * 4 / 24.8 + 100;
  const double predicted = 34100 * 2 / 31.0 + 560;
  const std::optional<CoarsestPictures> both = CoarsestBits(statistics);
  ASSERT_TRUE(both.has_value());
  EXPECT_NEAR(both->bits, intra + predicted, 1);
  EXPECT_EQ(both->pictures, 2);
  // The encoder's own coarsest quantisers when they are set.
  const std::optional<CoarsestPictures> finer = CoarsestBits(statistics, {8, 10});
  ASSERT_TRUE(finer.has_value());
  EXPECT_NEAR(finer->bits, 62000 * 4 / 8.0 + 100 + 34100 * 2 / 10.0 + 560, 1);
  // Already at its coarsest (and beyond): as it is.
  const std::optional<CoarsestPictures> coarse =
      CoarsestBits("in:0 out:0 type:2 q:4000 itex:0 ptex:9000 mv:10 misc:20;");
  ASSERT_TRUE(coarse.has_value());
  EXPECT_NEAR(coarse->bits, 9030, 1);
  EXPECT_EQ(CoarsestBits(""), std::nullopt);
  EXPECT_EQ(CoarsestBits("# a header and no picture\n"), std::nullopt);
}

}  // namespace
}  // namespace ombrel
