/*
 * Checks how text is stored in fixed-size fields: cut to fit, never inside a UTF-8 character, with
 * the rest filled with zeros.
 */
#include "probe/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrel {
namespace {

// Four bytes leave room for three. "fr" and a two-byte é need four, so the whole é goes; "f" and é
// fit exactly.
TEST(ProbeFixedText, CutsLongTextOnWholeCharacters) {
  const std::string twoByteE = "\xC3\xA9";           // é
  const std::string threeByteEuro = "\xE2\x82\xAC";  // €
  const struct {
    std::string text;
    std::string stored;
  } cases[] = {
      {"", ""},
      {"eng", "eng"},
      {"engl", "eng"},  // one byte is kept for the terminating zero
      {"fr" + twoByteE, "fr"},
      {"f" + twoByteE, "f" + twoByteE},
      {threeByteEuro + "x", threeByteEuro},
      {"x" + threeByteEuro, "x"},
  };
  for (const auto& c : cases) {
    FixedText<4> field;
    // Filled with another character first, so the zeros found behind the text must come from the
    // store.
    field.fill('?');
    StoreFixedText(field, c.text);
    EXPECT_EQ(FixedTextView(field), c.stored) << c.text;
    for (std::size_t i = c.stored.size(); i < field.size(); ++i) EXPECT_EQ(field[i], '\0') << i;
  }
}

TEST(ProbeFixedText, KeepsAllButTheTerminatorOfALongAsciiText) {
  FixedText<512> field;
  StoreFixedText(field, std::string(600, 'a'));
  EXPECT_EQ(FixedTextView(field), std::string(511, 'a'));
  EXPECT_EQ(field[511], '\0');
}

}  // namespace
}  // namespace ombrel
