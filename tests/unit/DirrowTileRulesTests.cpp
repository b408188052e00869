/*
 * Table-driven tests of the tile rules against a fixed Now: FormatTimeSince text, StatusOf colour
 * and bar position, CountProblems over the Healthy facts changed one at a time, ProblemText lines,
 * and LastRunTime over log rows. TDateTime values count days as a double, so Hour and Second are
 * fractions of a day and Now - 5 is five days earlier.
 */
#include <gtest/gtest.h>

#include "Dirrow.TileRules.h"

using namespace Dirrow;

namespace {

const TDateTime Now = EncodeDateTime({2026, 3, 10, 12, 0, 0, 0});
constexpr double Hour = 1.0 / 24;
constexpr double Second = 1.0 / 86400;

struct TTimeSinceCase {
  TDateTime LastRun;
  const wchar_t* Expected;
};

class TimeSince : public testing::TestWithParam<TTimeSinceCase> {};

TEST_P(TimeSince, CountsWholeHoursAsDaysAndHours) {
  EXPECT_EQ(FormatTimeSince(GetParam().LastRun, Now), GetParam().Expected);
}

// Last runs of 0 and 0.5 both read as never. Otherwise elapsed time is cut to whole hours, so 50
// hours splits into 2 days and 2 hours.
INSTANTIATE_TEST_SUITE_P(Cases, TimeSince,
                         testing::Values(TTimeSinceCase{0, L"never"}, TTimeSinceCase{0.5, L"never"},
                                         TTimeSinceCase{Now, L"0 days, 0 hours"},
                                         TTimeSinceCase{Now - 50 * Hour, L"2 days, 2 hours"},
                                         // One second short of a full hour is still the hour before.
                                         TTimeSinceCase{Now - Hour + Second, L"0 days, 0 hours"},
                                         TTimeSinceCase{Now - 24 * Hour, L"1 days, 0 hours"},
                                         // A run stamped in the future (clock changed) counts its distance.
                                         TTimeSinceCase{Now + 3 * Hour, L"0 days, 3 hours"}));

struct TStatusCase {
  bool ReportEnabled;
  int32_t ReportDays;
  TDateTime LastRun;
  TStatusColour Colour;
  int Position;
};

class TileStatus : public testing::TestWithParam<TStatusCase> {};

TEST_P(TileStatus, GivesColourAndBar) {
  TConfigFacts facts;
  facts.ReportEnabled = GetParam().ReportEnabled;
  facts.ReportDays = GetParam().ReportDays;
  facts.LastRun = GetParam().LastRun;
  const TTileStatus status = StatusOf(facts, Now);
  EXPECT_EQ(status.Colour, GetParam().Colour);
  EXPECT_EQ(status.Position, GetParam().Position);
}

// The bar is the elapsed share of ReportDays in percent, rounded. 5 of 7 days is 71.4, giving 71.
// 6 days and an hour is 6.042 of 7, or 86.3, giving 86. 23 hours of 2 days is 47.9, giving 48.
// With 7 days, 5 days is green, 6 days and an hour is orange, and the full period is red at 100.
// With reporting off, a run gives grey at 0 and no run gives grey at 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileStatus,
    testing::Values(
        // Never ran.
        TStatusCase{true, 7, 0, TStatusColour::Red, 100}, TStatusCase{false, 7, 0, TStatusColour::Grey, 100},
        // Reporting off.
        TStatusCase{false, 7, Now - 30, TStatusColour::Grey, 0},
        TStatusCase{true, 7, Now - 5, TStatusColour::Green, 71},
        TStatusCase{true, 7, Now - 6 - Hour, TStatusColour::Orange, 86},
        TStatusCase{true, 7, Now - 7, TStatusColour::Red, 100}, TStatusCase{true, 7, Now - 40, TStatusColour::Red, 100},
        // No green phase with one day; every run is overdue with none.
        TStatusCase{true, 1, Now, TStatusColour::Orange, 0}, TStatusCase{true, 0, Now - Hour, TStatusColour::Red, 100},
        TStatusCase{true, 0, Now, TStatusColour::Red, 100},
        // 1 of 2 days is exactly 50 %; 0.5 % of 4 days rounds to even.
        TStatusCase{true, 2, Now - 1 + Hour, TStatusColour::Green, 48},
        TStatusCase{true, 4, Now - 0.02, TStatusColour::Green, 0}));

// Facts that count no problem: reporting on over 7 days, program and script folder present, and a
// last run one day ago.
TConfigFacts Healthy() {
  TConfigFacts facts;
  facts.ReportEnabled = true;
  facts.ReportDays = 7;
  facts.ExeFileExists = true;
  facts.ScriptPathExists = true;
  facts.LastRun = Now - 1;
  return facts;
}

// Change edits a copy of the Healthy facts; Problems is the count expected after that change.
struct TProblemCase {
  const char* Name;
  void (*Change)(TConfigFacts&);
  int Problems;
};

class Problems : public testing::TestWithParam<TProblemCase> {};

TEST_P(Problems, CountsOnlyForReportingConfigurations) {
  TConfigFacts facts = Healthy();
  GetParam().Change(facts);
  EXPECT_EQ(CountProblems(facts, Now), GetParam().Problems);
}

// Each changed fact adds one problem, so AllWrong counts 4. Setting ExePathEmpty to false counts a
// missing program folder; setting it to true counts nothing. 7.01 days since the last run exceeds
// the 7 report days, and 0 report days makes even a day-old run overdue. With reporting off
// nothing counts, not even a missing program that never ran.
INSTANTIATE_TEST_SUITE_P(
    Cases, Problems,
    testing::Values(TProblemCase{"Healthy", [](TConfigFacts&) {}, 0},
                    TProblemCase{"MissingProgram", [](TConfigFacts& f) { f.ExeFileExists = false; }, 1},
                    TProblemCase{"EmptyProgramFolder", [](TConfigFacts& f) { f.ExePathEmpty = true; }, 0},
                    TProblemCase{"MissingProgramFolder", [](TConfigFacts& f) { f.ExePathEmpty = false; }, 1},
                    TProblemCase{"MissingScriptFolder", [](TConfigFacts& f) { f.ScriptPathExists = false; }, 1},
                    TProblemCase{"NeverRan", [](TConfigFacts& f) { f.LastRun = 0; }, 1},
                    TProblemCase{"Overdue", [](TConfigFacts& f) { f.LastRun = Now - 7.01; }, 1},
                    TProblemCase{"ReportDaysZero", [](TConfigFacts& f) { f.ReportDays = 0; }, 1},
                    TProblemCase{"AllWrong",
                                 [](TConfigFacts& f) {
                                   f.ExeFileExists = false;
                                   f.ExePathEmpty = false;
                                   f.ScriptPathExists = false;
                                   f.LastRun = 0;
                                 },
                                 4},
                    TProblemCase{"ReportingOff",
                                 [](TConfigFacts& f) {
                                   f.ReportEnabled = false;
                                   f.ExeFileExists = false;
                                   f.LastRun = 0;
                                 },
                                 0}),
    [](const testing::TestParamInfo<TProblemCase>& test) { return test.param.Name; });

TEST(ProblemText, ListsMissingPartsInOrderWithoutTrailingLineBreak) {
  // From default facts with the identifier mismatch set and ExePathEmpty false, all four problem
  // lines come out in this fixed order. They are joined by line breaks, with none after the last.
  TConfigFacts facts;
  facts.IdentifierMatchesFileName = false;
  facts.ExePathEmpty = false;
  EXPECT_EQ(ProblemText(facts),
            L"id        : doesn't match the file name\nexeFile   : doesn't exist\nexePath   : doesn't exist\n"
            L"script_path: doesn't exist");
  facts = Healthy();
  EXPECT_EQ(ProblemText(facts), L"");
  facts.ExeFileExists = false;
  EXPECT_EQ(ProblemText(facts), L"exeFile   : doesn't exist");
}

// Builds a log row that holds only an identifier, an event id and a start time.
TLogEntry Row(const wchar_t* identifier, int32_t eventId, TDateTime start) {
  TLogEntry row;
  row.SetIdentifier(identifier);
  row.SetEventId(eventId);
  row.SetStartTime(start);
  return row;
}

TEST(LastRun, CountsOnlyEndedOrSkippedRunsOfExactlyThatIdentifier) {
  std::vector<TLogEntry> rows{Row(L"job", 1, Now),     Row(L"job", 5, Now - 3), Row(L"job", 7, Now - 2),
                              Row(L"job", 3, Now - 1), Row(L"job", 6, Now - 1), Row(L"Job", 5, Now),
                              Row(L"other", 7, Now)};
  std::vector<TLogEntry*> pointers;
  for (auto& row : rows) pointers.push_back(&row);
  // Only rows with event ids 5 and 7 and the identifier exactly "job" count, and the latest start
  // wins. Now - 3 and Now - 2 give Now - 2. The rows with event ids 3 and 6 at Now - 1 and the
  // "Job" row at Now are ignored. No matching row gives 0.
  EXPECT_DOUBLE_EQ(LastRunTime(pointers, L"job"), Now - 2);
  EXPECT_DOUBLE_EQ(LastRunTime(pointers, L"missing"), 0);
  EXPECT_DOUBLE_EQ(LastRunTime({pointers.begin(), pointers.begin() + 1}, L"job"), 0);
}

}  // namespace
