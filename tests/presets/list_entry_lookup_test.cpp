/*
 * Checks how a stored text or channel number becomes an index into a list, with -1 when no entry
 * fits.
 */
#include "presets/list_entry_lookup.h"

#include <gtest/gtest.h>

#include <limits>

namespace ombrel {
namespace {

TEST(FindListEntry, MatchesWholeEntriesIgnoringLetterCase) {
  const std::vector<std::string> sizes = {"Same as source file", "320 x 240", "640 x 480",
                                          "1280 x 720"};
  struct Case {
    std::string stored;
    int expected;
  };
  const Case cases[] = {
      {"320 x 240", 1},   {"same as source file", 0}, {"SAME AS SOURCE FILE", 0}, {"1280 X 720", 3},
      {"320x240", -1},     // blanks count
      {"320 x 2400", -1},  // no prefix match
      {"320 x 24", -1},    // no prefix match the other way
      {" 320 x 240", -1},  // no trimming here: the reader trims
      {"", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindListEntry(sizes, c.stored), c.expected) << '"' << c.stored << '"';
}

TEST(FindListEntry, TakesTheFirstOfEqualEntriesAndFindsNothingInAnEmptyList) {
  EXPECT_EQ(FindListEntry({"a", "Mono", "MONO"}, "mono"), 1);
  EXPECT_EQ(FindListEntry({}, "Mono"), -1);
  // An empty text is no special case: it matches an empty entry, and gives -1 above because that
  // list has none.
  EXPECT_EQ(FindListEntry({""}, ""), 0);
}

TEST(FindChannelEntry, OnlyValuesIndexingTheListSelectAnEntry) {
  struct Case {
    int channels;
    int expected;
  };
  // With two entries 0 and 1 are valid and 2 is the first value past the end; the smallest int
  // covers the far negative side.
  const Case cases[] = {{0, 0},   {1, 1},  {2, -1},
                        {-1, -1}, {6, -1}, {std::numeric_limits<int>::min(), -1}};
  for (const Case& c : cases) EXPECT_EQ(FindChannelEntry(c.channels, 2), c.expected) << c.channels;
  // An empty list has no valid index, not even 0.
  EXPECT_EQ(FindChannelEntry(0, 0), -1);
}

}  // namespace
}  // namespace ombrel
