// The speed and time left of a conversion from scripted progress reports.
#include "app/conversion_speed.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

TEST(ConversionSpeedTest, TellsTheSmoothedSpeedAfterAFewSecondsOnly) {
  ConversionSpeed speed;
  speed.Begin(0);
  speed.Report(1000, 3000);
  speed.Report(2000, 6000);
  EXPECT_FALSE(speed.Speed());
  EXPECT_FALSE(speed.SecondsFor(10000));
  speed.Report(3000, 9000);
  ASSERT_TRUE(speed.Speed());
  EXPECT_DOUBLE_EQ(*speed.Speed(), 3.0);
  EXPECT_EQ(speed.SecondsFor(30000), 10);

  // One slow report moves the estimate part of the way, not all of it.
  speed.Report(4000, 9500);
  EXPECT_GT(*speed.Speed(), 1.5);
  EXPECT_LT(*speed.Speed(), 3.0);
}

TEST(ConversionSpeedTest, TimePausedDoesNotCount) {
  ConversionSpeed speed;
  speed.Begin(0);
  speed.Report(2000, 4000);
  speed.Pause(2000);
  // An hour paused; then the same pace as before.
  speed.Begin(3602000);
  speed.Report(3603000, 6000);
  speed.Report(3604000, 8000);
  ASSERT_TRUE(speed.Speed());
  EXPECT_DOUBLE_EQ(*speed.Speed(), 2.0);
}

TEST(ConversionSpeedTest, NoTimeLeftWithoutProgress) {
  ConversionSpeed speed;
  speed.Begin(0);
  speed.Report(5000, 0);
  ASSERT_TRUE(speed.Speed());
  EXPECT_FALSE(speed.SecondsFor(1000));
  EXPECT_EQ(SpeedText(std::nullopt), "");
  EXPECT_EQ(SpeedText(0.25), "0.2x");
  EXPECT_EQ(SpeedText(2.44), "2.4x");
  EXPECT_EQ(SpeedText(12.6), "13x");
}

}  // namespace
}  // namespace ombrel
