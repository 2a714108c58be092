// The texts of the job list's cells and the progress percentage.
#include "app/row_texts.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cstdint>

namespace ombrel {
namespace {

// Zero and negative times give an empty text. Hours are neither padded nor wrapped into days: 3909
// = 3600 + 5 * 60 + 9 gives 1:05:09, and 360000 gives 100:00:00.
TEST(RowTextsTest, TimeTextWritesHoursMinutesAndSeconds) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  for (const Case& c :
       {Case{0, ""}, Case{-5, ""}, Case{1, "0:00:01"}, Case{309, "0:05:09"}, Case{3909, "1:05:09"},
        Case{43200, "12:00:00"}, Case{360000, "100:00:00"}}) {
    EXPECT_EQ(TimeText(c.seconds), c.text) << c.seconds;
  }
}

TEST(RowTextsTest, SizeTextUsesTheUnitAndTheLocalesSeparators) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // The unit follows from the byte count before rounding: 1048575 is one byte short of 1 MB, so it
  // stays in KB and its 1023.999 is written as 1,024.00.
  for (const Case& c : {Case{0, "0B"}, Case{-3, "-3B"}, Case{512, "512B"}, Case{1023, "1023B"},
                        Case{1024, "1.00 KB"}, Case{1536, "1.50 KB"}, Case{1048575, "1,024.00 KB"},
                        Case{1048576, "1.00 MB"}, Case{1073741823, "1,024.00 MB"},
                        Case{1073741824, "1.00 GB"}, Case{INT64_C(2199023255552), "2,048.00 GB"}}) {
    EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
  }
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(SizeText(1073741823), "1.024,00 MB");
  // The default locale is shared by the whole process, so the German one must not stay set for
  // later tests.
  QLocale::setDefault(QLocale::c());
}

TEST(RowTextsTest, ProgressPercentRoundsDownCapsAndNeverOverflows) {
  struct Case {
    int64_t currentMs;
    int64_t totalMs;
    int percent;
  };
  // 119999 of 120000 is 99.999 percent and gives 99. INT64_MAX is odd, so INT64_MAX / 2 is just
  // under half and gives 49.
  for (const Case& c :
       {Case{30000, 120000, 25}, Case{119999, 120000, 99}, Case{120000, 120000, 100},
        Case{130000, 120000, 100}, Case{5000, 0, 0}, Case{0, 120000, 0}, Case{-10, 120000, 0},
        Case{5000, -1, 0}, Case{36000000, 72000000, 50},
        // An int product would overflow for these.
        Case{INT32_MAX - 1, INT32_MAX, 99}, Case{INT32_MAX, INT32_MAX, 100},
        Case{INT64_MAX / 2, INT64_MAX, 49}}) {
    EXPECT_EQ(ProgressPercent(c.currentMs, c.totalMs), c.percent)
        << c.currentMs << " of " << c.totalMs;
  }
}

}  // namespace
}  // namespace ombrel
