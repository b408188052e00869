/*
 * Checks the start-up delay countdown and its text. The countdown holds tenths of a second, takes
 * one tenth on each tick and reports its end once. The text shows the remaining time with the
 * user's decimal separator.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Format.h"
#include "Quorvel.Countdown.h"

// The remaining tenths, the separator set for the case and the text expected.
struct DelayTextCase {
  int Tenths;
  wchar_t Separator;
  const wchar_t* Expected;
};

class RemainingDelayTextTest : public testing::TestWithParam<DelayTextCase> {
protected:
  // The separator lives in shared format settings, so each case puts the point back for the tests
  // after it.
  void TearDown() override { FormatSettings().DecimalSeparator = L'.'; }
};

TEST_P(RemainingDelayTextTest, ShowsTenthsWithTheUsersSeparator) {
  FormatSettings().DecimalSeparator = GetParam().Separator;
  EXPECT_EQ(RemainingDelayText(GetParam().Tenths, L"Seconds"), GetParam().Expected);
}

// Tenths are split into whole seconds and one decimal digit. Negative input shows as 0.0, and the
// longest delay of 214748364 seconds prints whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemainingDelayTextTest,
    testing::Values(DelayTextCase{53, L'.', L"5.3 Seconds"}, DelayTextCase{50, L'.', L"5.0 Seconds"},
                    DelayTextCase{49, L',', L"4,9 Seconds"}, DelayTextCase{0, L'.', L"0.0 Seconds"},
                    DelayTextCase{-1, L'.', L"0.0 Seconds"}, DelayTextCase{36000, L'.', L"3600.0 Seconds"},
                    DelayTextCase{MaxDelaySeconds * 10, L'.', L"214748364.0 Seconds"}));

// Start(5) holds 50 tenths. The first 49 ticks report no end and leave 1, and the fiftieth tick
// returns true at 0.
TEST(Countdown, FiveSecondsEndAtTheFiftiethTickAndNotBefore) {
  TCountdown countdown;
  countdown.Start(5);
  EXPECT_EQ(countdown.RemainingTenths(), 50);
  for (int tick = 1; tick < 50; ++tick) ASSERT_FALSE(countdown.Tick()) << tick;
  EXPECT_EQ(countdown.RemainingTenths(), 1);
  EXPECT_TRUE(countdown.Tick());
  EXPECT_EQ(countdown.RemainingTenths(), 0);
}

TEST(Countdown, StartNowEndsAtTheNextTick) {
  TCountdown countdown;
  countdown.Start(30);
  countdown.Tick();
  countdown.StartNow();
  EXPECT_TRUE(countdown.Tick());
}

// A tick before Start does nothing, and Start(0) ends at the first tick. Once the end is finished,
// a later Start is ignored.
TEST(Countdown, DoesNotTickBeforeItStartedOrAfterItEnded) {
  TCountdown countdown;
  EXPECT_FALSE(countdown.Tick());
  countdown.Start(0);
  EXPECT_TRUE(countdown.Tick());
  EXPECT_TRUE(countdown.Finish());
  EXPECT_FALSE(countdown.Tick());
  EXPECT_FALSE(countdown.Finish()) << "the end is reported once";
  countdown.Start(5);
  EXPECT_FALSE(countdown.Counting()) << "an ended countdown does not start again";
}

// Negative delays become 0, and larger delays are cut to MaxDelaySeconds. INT_MAX seconds
// therefore gives 2147483640 tenths rather than an overflowed product.
TEST(Countdown, OutOfRangeDelaysAreClamped) {
  TCountdown countdown;
  countdown.Start(-3);
  EXPECT_EQ(countdown.RemainingTenths(), 0);
  countdown.Start(MaxDelaySeconds);
  EXPECT_EQ(countdown.RemainingTenths(), 2147483640) << "the longest accepted delay is held whole";
  countdown.Start(INT_MAX);
  EXPECT_EQ(countdown.RemainingTenths(), INT_MAX / 10 * 10);
}
