/*
 * Checks the position helpers. They write a form's or a control's bounds and window state as text
 * and parse that text back. They test whether saved bounds still overlap a monitor, and they
 * centre a frame or keep it inside a work area. Bounds are left, top, width and height, while
 * monitor and work-area rectangles are left, top, right and bottom, as the worked numbers show.
 */
#include <gtest/gtest.h>

#include "ControlPosition.h"

// Fields are joined by commas with no blanks, negative and zero values are written as they are,
// and the state is its name without the ws prefix.
TEST(ControlPosition, TextOfAFormAndOfAControl) {
  EXPECT_EQ(FormPositionText({120, 80, 900, 600}, TWindowState::wsNormal), L"120,80,900,600,Normal");
  EXPECT_EQ(FormPositionText({-5, 0, 1, 2}, TWindowState::wsMaximized), L"-5,0,1,2,Maximized");
  EXPECT_EQ(FormPositionText({0, 0, 0, 0}, TWindowState::wsMinimized), L"0,0,0,0,Minimized");
  EXPECT_EQ(ControlPositionText({1, 2, 3, 4}), L"1,2,3,4");
}

// One parse: the text, whether it belongs to a form, and the bounds and state the parse must
// yield, each absent where the rules reject it.
struct ParseCase {
  std::wstring text;
  bool isForm;
  std::optional<TBounds> bounds;
  std::optional<TWindowState> state;
};

class ControlPositionParse : public testing::TestWithParam<ParseCase> {};

// Bounds and state are checked apart, since one may be rejected while the other is kept.
TEST_P(ControlPositionParse, AppliesOnlyWhatTheRulesAllow) {
  const auto change = ParsePositionText(GetParam().text, GetParam().isForm);
  EXPECT_EQ(change.Bounds, GetParam().bounds);
  EXPECT_EQ(change.State, GetParam().state);
}

constexpr TBounds B{10, 20, 300, 200};
using enum TWindowState;

// For a form, a fifth field that names no state (wrong case or empty) still yields wsNormal, while
// four or six fields yield no state, and a bad number drops the bounds but not the state. For a
// control a fifth field is ignored. Numbers take a sign but no blank or fraction and must fit 32
// bits, so 2147483648 is refused while -2147483648 is kept.
INSTANTIATE_TEST_SUITE_P(Cases, ControlPositionParse,
                         testing::Values(ParseCase{L"10,20,300,200,Maximized", true, B, wsMaximized},
                                         ParseCase{L"10,20,300,200,Minimized", true, B, wsMinimized},
                                         ParseCase{L"10,20,300,200,Normal", true, B, wsNormal},
                                         ParseCase{L"10,20,300,200,maximized", true, B, wsNormal},  // case-sensitive
                                         ParseCase{L"10,20,300,200,", true, B, wsNormal},
                                         ParseCase{L"10,20,300", true, std::nullopt, std::nullopt},
                                         ParseCase{L"", true, std::nullopt, std::nullopt},
                                         ParseCase{L"10,x,300,200,Minimized", true, std::nullopt, wsMinimized},
                                         ParseCase{L"10,20,300,200,Normal,7", true, B, std::nullopt},
                                         ParseCase{L"10,20,300,200", true, B, std::nullopt},
                                         ParseCase{L"10,20,300,200,Maximized", false, B, std::nullopt},
                                         ParseCase{L"-10,+20,300,200", false, TBounds{-10, 20, 300, 200}, std::nullopt},
                                         ParseCase{L"10,20,300,2147483648", false, std::nullopt, std::nullopt},
                                         ParseCase{L"-2147483648,20,300,200", false, TBounds{INT32_MIN, 20, 300, 200},
                                                   std::nullopt},
                                         ParseCase{L"10, 20,300,200", false, std::nullopt, std::nullopt},
                                         ParseCase{L"1.5,20,300,200", false, std::nullopt, std::nullopt}));

// A primary monitor of 1280 x 1024 and a second one of 1920 x 1080 to its right, as left, top,
// right, bottom.
const std::vector<TScreenRect> TwoMonitors{{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};

// A form counts as on screen when its overlap with a single monitor is more than 100 pixels both
// wide and high.
TEST(ControlPosition, AFormOverlappingAMonitorByMoreThan100PixelsStays) {
  EXPECT_TRUE(IsOnSomeMonitor({100, 100, 800, 600}, TwoMonitors));
  EXPECT_TRUE(IsOnSomeMonitor({3000, 900, 800, 600}, TwoMonitors));   // 200 x 180 on the second monitor
  EXPECT_TRUE(IsOnSomeMonitor({-699, -499, 800, 600}, TwoMonitors));  // 101 x 101
}

// The bound is strict, an empty monitor list never holds the form, and bounds at INT32_MAX must
// not wrap into a match.
TEST(ControlPosition, AnOverlapOfExactly100PixelsCountsAsOffScreen) {
  EXPECT_FALSE(IsOnSomeMonitor({-700, 0, 800, 600}, TwoMonitors));  // 100 wide
  EXPECT_FALSE(IsOnSomeMonitor({0, 924, 800, 600}, TwoMonitors));   // 100 high
  EXPECT_FALSE(IsOnSomeMonitor({5000, 0, 800, 600}, TwoMonitors));  // on a monitor that is gone
  EXPECT_FALSE(IsOnSomeMonitor({100, 100, 800, 600}, {}));
  EXPECT_FALSE(IsOnSomeMonitor({INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, TwoMonitors));
}

// The saved place is ignored, so the left edge is (1280 - 800) / 2 = 240 and the top (1024 - 600)
// / 2 = 212. With 801 x 601 the odd pixel is dropped, which gives 239 and 211.
TEST(ControlPosition, CentringOnThePrimaryDisplay) {
  EXPECT_EQ(CentredOnPrimary({5000, 7, 800, 600}, 1280, 1024), (TBounds{240, 212, 800, 600}));
  EXPECT_EQ(CentredOnPrimary({0, 0, 801, 601}, 1280, 1024), (TBounds{239, 211, 801, 601}));
  // Larger than the display: negative, truncated toward zero.
  EXPECT_EQ(CentredOnPrimary({0, 0, 1283, 1027}, 1280, 1024), (TBounds{-1, -1, 1283, 1027}));
}

// Each edge is moved on its own, and a frame already inside stays where it is. On the second
// monitor the right limit is 3200, so a left edge of 3000 with a width of 800 moves to 3200 - 800
// = 2400.
TEST(ControlPosition, AFrameAboveOrBesideTheWorkAreaIsMovedInside) {
  const TScreenRect work{0, 0, 1280, 984};  // a task bar of 40 pixels at the bottom
  EXPECT_EQ(KeptInside({61, -77, 1160, 900}, work), (TBounds{61, 0, 1160, 900}));
  // A left edge of -44 becomes 0, and the bottom edge 500 + 600 = 1100 passes 984, so the top
  // becomes 984 - 600 = 384. Likewise 900 + 800 passes 1280, so the left edge becomes 480.
  EXPECT_EQ(KeptInside({-44, 500, 800, 600}, work), (TBounds{0, 384, 800, 600}));
  EXPECT_EQ(KeptInside({900, 100, 800, 600}, work), (TBounds{480, 100, 800, 600}));
  EXPECT_EQ(KeptInside({100, 100, 800, 600}, work), (TBounds{100, 100, 800, 600}));
  const TScreenRect second{1280, 0, 3200, 1080};
  EXPECT_EQ(KeptInside({3000, -20, 800, 600}, second), (TBounds{2400, 0, 800, 600}));
}

// A width or height larger than the work area is cut to its size, with the frame placed at its
// corner. With INT32_MAX as both left and width the sums must not overflow, and the small height
// of 10 is kept.
TEST(ControlPosition, AFrameLargerThanTheWorkAreaIsShrunkToIt) {
  const TScreenRect work{0, 0, 1280, 1024};
  EXPECT_EQ(KeptInside({-44, -160, 1375, 1345}, work), (TBounds{0, 0, 1280, 1024}));
  EXPECT_EQ(KeptInside({INT32_MAX, INT32_MIN, INT32_MAX, 10}, work), (TBounds{0, 0, 1280, 10}));
}

// Centres within the work area's offset and size. A height of 1226 above 1080 is cut to 1080 at
// top 0. In the area from 100,50 to 1380,1074 the left edge is 100 + (1280 - 800) / 2 = 340 and
// the top is 50 + (1024 - 600) / 2 = 262.
TEST(ControlPosition, CentringInTheWorkAreaNeverLeavesIt) {
  EXPECT_EQ(CentredInside(800, 600, {0, 0, 1280, 1024}), (TBounds{240, 212, 800, 600}));
  EXPECT_EQ(CentredInside(1160, 1226, {0, 0, 1920, 1080}), (TBounds{380, 0, 1160, 1080}));
  EXPECT_EQ(CentredInside(800, 600, {100, 50, 1380, 1074}), (TBounds{340, 262, 800, 600}));
}
