/*
 * Checks the form's text helpers without a window: how a typed identifier becomes a file name, and
 * how monitor method names map to combo box items and back.
 */
#include <gtest/gtest.h>

#include "Quorvel.AppConfigFormText.h"

namespace {

struct TIdentifierCase {
  const wchar_t* Typed;
  const wchar_t* Cleaned;
};

class CleanIdentifierTest : public testing::TestWithParam<TIdentifierCase> {};

TEST_P(CleanIdentifierTest, GivesAFileName) {
  // The second argument is the default used only for an empty field.
  EXPECT_EQ(CleanIdentifier(GetParam().Typed, L"ApplicationId"), GetParam().Cleaned);
}

// Blanks are removed, reserved and control characters become _, and other characters stay.
INSTANTIATE_TEST_SUITE_P(Cases, CleanIdentifierTest,
                         testing::Values(TIdentifierCase{L"my backup", L"mybackup"},
                                         TIdentifierCase{L"a/b:c", L"a_b_c"}, TIdentifierCase{L"", L"ApplicationId"},
                                         // The default applies only to a field that was empty before the blanks went.
                                         TIdentifierCase{L"   ", L""}, TIdentifierCase{L"x\"*<>?\\|y", L"x_______y"},
                                         TIdentifierCase{L"tab\there\x1f", L"tab_here_"},
                                         TIdentifierCase{L"Über-Sicherung", L"Über-Sicherung"}));

TEST(MonitorMethodItemTest, MapsTheThreeNamesAndFallsBackToByName) {
  EXPECT_EQ(MonitorMethodItem(L"emByProcessId"), 0);
  EXPECT_EQ(MonitorMethodItem(L"emByProcessName"), 1);
  EXPECT_EQ(MonitorMethodItem(L"emByProcessPath"), 2);
  EXPECT_EQ(MonitorMethodItem(L"byWhatever"), 1);
  EXPECT_EQ(MonitorMethodOfItem(0), L"emByProcessId");
  EXPECT_EQ(MonitorMethodOfItem(2), L"emByProcessPath");
  // Any item but 0 and 2, including out-of-range ones, gives by name.
  for (const int item : {-1, 1, 3}) EXPECT_EQ(MonitorMethodOfItem(item), L"emByProcessName") << item;
}

}  // namespace
