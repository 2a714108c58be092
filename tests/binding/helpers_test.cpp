/*
 * Runs fixed inputs through the rational, clipping, splitting and file-size helpers. The rational
 * tests use the bound-libraries fixture, the others are plain tests without one. Where a helper
 * has many cases, a local table lists input and expected result, and a loop prints the input when
 * a row fails.
 */
#include <gtest/gtest.h>

#include <climits>

#include "binding/inline_helpers.h"
#include "binding/text_helpers.h"
#include "support/bound_libraries.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

using HelpersTest = testing::BoundLibrariesTest;

TEST_F(HelpersTest, RationalArithmetic) {
  EXPECT_EQ(RationalCompare({1, 3}, {2, 6}), 0);
  EXPECT_EQ(RationalCompare({30000, 1001}, {30, 1}), -1);
  EXPECT_EQ(RationalCompare({INT_MAX, 1}, {INT_MAX - 1, 1}), 1);  // no 32-bit overflow
  EXPECT_DOUBLE_EQ(RationalToDouble({30000, 1001}), 30000.0 / 1001);

  // 25 is 25025/1001, so taking away 24000/1001 leaves 1025/1001, which shares no factor and
  // cannot be reduced.
  const AVRational difference = RationalSubtract({25, 1}, {24000, 1001});
  EXPECT_EQ(difference.num, 1025);
  EXPECT_EQ(difference.den, 1001);
}

TEST_F(HelpersTest, DoubleToRationalKeepsTermsWithinTheLimit) {
  const struct {
    double value;
    int largestTerm;
    int num;
    int den;
  } cases[] = {
      {0.5, 255, 1, 2}, {29.97, 100000, 2997, 100}, {16.0 / 9, 255, 16, 9}, {1.0 / 3, 255, 1, 3},
      {0, 255, 0, 1},
  };
  for (const auto& c : cases) {
    const AVRational result = DoubleToRational(c.value, c.largestTerm);
    EXPECT_EQ(result.num, c.num) << c.value;
    EXPECT_EQ(result.den, c.den) << c.value;
  }
  // Pi has no exact fraction, so only the limit and the closeness are checked. 22/7 is off by
  // about 0.0013 and would fail; 245/78 is off by about 0.0006 and would pass.
  const AVRational pi = DoubleToRational(3.14159265358979, 255);
  EXPECT_LE(pi.num, 255);
  EXPECT_LE(pi.den, 255);
  EXPECT_NEAR(RationalToDouble(pi), 3.14159265358979, 1e-3);
}

TEST(Helpers, ClipInt) {
  EXPECT_EQ(ClipInt(-5, 0, 10), 0);
  EXPECT_EQ(ClipInt(15, 0, 10), 10);
  EXPECT_EQ(ClipInt(7, 0, 10), 7);
}

TEST(Helpers, SplitHeadWalksThroughEveryPart) {
  const struct {
    std::string text;
    std::string separator;
    std::vector<std::string> heads;
  } cases[] = {
      {"a,b,,c", ",", {"a", "b", "", "c"}},
      {"one", ",", {"one"}},
      {"x--y--", "--", {"x", "y"}},
      {"Key=Value", "=", {"Key", "Value"}},
  };
  for (const auto& c : cases) {
    std::string rest = c.text;
    std::vector<std::string> heads;
    // The loop ends only because each call takes the head and its separator off rest. "x--y--"
    // leaves "y--", then nothing, so a trailing separator adds no empty part, while ",," in the
    // middle does.
    while (!rest.empty()) {
      std::string head;
      SplitHead(rest, c.separator, true, head);
      heads.push_back(head);
    }
    EXPECT_EQ(heads, c.heads) << c.text;
  }
}

TEST(Helpers, SplitHeadCanKeepTheRest) {
  std::string rest = "name=value";
  std::string head;
  SplitHead(rest, "=", false, head);
  EXPECT_EQ(head, "name");
  EXPECT_EQ(rest, "name=value");
  SplitHead(rest, "case", false, head);  // case-sensitive, not found: all of it
  EXPECT_EQ(head, "name=value");
}

TEST(Helpers, FileSizeByName) {
  testing::TempFolder folder;
  EXPECT_EQ(FileSizeByName(folder.WriteFile("five", "12345")), 5);
  EXPECT_EQ(FileSizeByName(folder.WriteFile("empty", "")), 0);
  EXPECT_EQ(FileSizeByName(folder / "missing"), -1);
  // A folder counts as no file and gives -1, unlike an empty file, which gives 0.
  EXPECT_EQ(FileSizeByName(folder.Path()), -1);
}

}  // namespace
}  // namespace ombrel
