/*
 * Tests TLogData, which is one log row and, for a run's start row, the run's children, along with
 * TLogDataContainer, which holds runs by ID. The tests check how event data is parsed and how a
 * run's error mark is worked out from its children's events and codes. They also check the
 * description text for each event ID, how whole seconds are counted between two times,
 * LocalDateTimeText at midnight, and how children are ordered and replaced. At and Row build times
 * on one day of May 2024 and shared child rows, in the argument order that the TLogData
 * constructor takes: ID, event, time, data, code.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Dirrow.LocalDateTime.h"
#include "Dirrow.LogData.h"
#include "Format.h"
#include "GnuGetText.h"

namespace {

TEST(EventDataItems, AreTheElementsOfTheRowsJsonArray) {
  // The data is read as a JSON array of strings. The doubled backslash in the JSON becomes a
  // single one in the item.
  EXPECT_EQ(TLogData(1, 1, 45000, L"[\"C:\\\\job.exe\",\"-x\"]", 0).GetEventDataItems(),
            (TStringArray{L"C:\\job.exe", L"-x"}));
  // Data that is not a JSON array yields no items and does not throw.
  EXPECT_TRUE(TLogData(1, 7, 45000, L"Skipped by user", 0).GetEventDataItems().empty());
}

// All times fall on the same day, so differences come only from the time of day.
TDateTime At(int hour, int minute, int second, int millisecond = 0) {
  return EncodeDateTime({2024, 5, 6, hour, minute, second, millisecond});
}

// A child defaults to code 0 and an empty JSON array.
std::shared_ptr<TLogData> Row(int32_t id, int32_t event, TDateTime time, uint32_t code = 0,
                              const std::wstring& data = L"[]") {
  return std::make_shared<TLogData>(id, event, time, data, code);
}

// One child of a run: its event ID and its error code.
struct TChild {
  int32_t Event;
  uint32_t Code;
};

// HasError is the mark that the run is expected to carry.
struct TMarkCase {
  const char* Name;
  std::vector<TChild> Children;
  bool HasError;
};

class RunMark : public testing::TestWithParam<TMarkCase> {};

TEST_P(RunMark, IsTheCrossUnlessTheScriptRanAndNothingFailed) {
  TLogData run(1, 1, At(7, 0, 0), L"[]", 0);
  // Children get IDs from 2 up, each stored under its own ID.
  int32_t id = 2;
  for (const auto& child : GetParam().Children)
    run.AddSubEntry(id, Row(id, child.Event, At(7, 1, 0), child.Code)), ++id;
  EXPECT_EQ(run.HasError(), GetParam().HasError);
}

// Events 2, 4 and 5 with code 0 are clean. A run that stops after event 4 also counts as clean,
// while one that stops after event 2 does not. Event 3, 6 or 7 among the children, or no children
// at all, marks the run as failed. ManualRunScriptFailed shows that the events need not come in
// order.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunMark,
    testing::Values(TMarkCase{"NoChildren", {}, true}, TMarkCase{"Successful", {{2, 0}, {4, 0}, {5, 0}}, false},
                    TMarkCase{"StillRunning", {{2, 0}}, true}, TMarkCase{"ProgramFailed", {{3, 1}}, true},
                    TMarkCase{"ScriptCancelled", {{2, 0}, {6, 0}}, true},
                    TMarkCase{"ScriptFailed", {{2, 0}, {4, 0}, {3, 5}}, true},
                    TMarkCase{"ManualRunScriptFailed", {{4, 0}, {3, 5}, {2, 0}}, true},
                    // A code of 2^31 or more is a failure as well, not a success read as negative.
                    TMarkCase{"ScriptFailedWithStatusCode", {{2, 0}, {4, 0}, {3, 0xC0000005u}}, true},
                    TMarkCase{"SkipChild", {{2, 0}, {4, 0}, {5, 0}, {7, 0}}, true},
                    TMarkCase{"ScriptStartedOnly", {{2, 0}, {4, 0}}, false}),
    [](const testing::TestParamInfo<TMarkCase>& test) { return test.param.Name; });

struct TDescriptionCase {
  const char* Name;
  int32_t Event;
  bool WithScript;
  // The text expected for each event. Events 0 and 8 give an empty string.
  std::wstring Expected;  // %t: the row's caption
};

class RowDescription : public testing::TestWithParam<TDescriptionCase> {};

TEST_P(RowDescription, TellsTheEventWithItsTimeAndSeconds) {
  // The row's own time, 7:02:30, which is what %t stands for.
  const TDateTime rowTime = At(7, 2, 30);
  TLogData row(9, GetParam().Event, rowTime, L"[]", 0);
  std::wstring expected = GetParam().Expected;
  // Puts the caption text of the row's time in place of %t, if the expected text has it.
  if (const auto place = expected.find(L"%t"); place != std::wstring::npos)
    expected.replace(place, 2, LocalDateTimeText(rowTime));
  // The run started 150.999 seconds earlier; the script 30 seconds earlier.
  EXPECT_EQ(row.GetDescription(At(7, 0, 0, 1), GetParam().WithScript ? At(7, 2, 0) : 0), expected);
}

// Events 2 and 3 count from the run start at 7:00:00.001 to the row at 7:02:30. That is 149.999 s,
// shown as 149. Event 5 counts 30 s from the script start at 7:02. With a script start of 0, the
// "(took …)" part is dropped but the space before it stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowDescription,
    testing::Values(TDescriptionCase{"Started", 1, true, L"Application started at %t"},
                    TDescriptionCase{"Ended", 2, true, L"Application successfully ended at %t after 149 seconds"},
                    TDescriptionCase{"Failed", 3, true, L"Application ended with error after 149 seconds"},
                    TDescriptionCase{"ScriptStarted", 4, true, L"Script started at %t"},
                    TDescriptionCase{"ScriptEnded", 5, true, L"✅ Action finished at %t (took 30 seconds)"},
                    TDescriptionCase{"ScriptEndedWithoutStart", 5, false, L"✅ Action finished at %t "},
                    TDescriptionCase{"Cancelled", 6, true, L"❎ Script was canceled and not executed"},
                    TDescriptionCase{"Skipped", 7, false, L"❎ Script was skipped at %t"},
                    TDescriptionCase{"Unknown", 8, true, L""}, TDescriptionCase{"Zero", 0, true, L""}),
    [](const testing::TestParamInfo<TDescriptionCase>& test) { return test.param.Name; });

// The order of the two times does not matter, a fraction is cut off (59.999 gives 59), and a
// difference across midnight into the next day is still 1 s.
TEST(WholeSeconds, AreTheAbsoluteDifferenceTruncatedWithoutFloatingPointLoss) {
  EXPECT_EQ(WholeSecondsBetween(At(7, 0, 0), At(7, 1, 0)), 60);
  EXPECT_EQ(WholeSecondsBetween(At(7, 1, 0), At(7, 0, 0)), 60);
  EXPECT_EQ(WholeSecondsBetween(At(7, 0, 0), At(7, 0, 59, 999)), 59);
  EXPECT_EQ(WholeSecondsBetween(At(23, 59, 59), EncodeDateTime({2024, 5, 7, 0, 0, 0, 0})), 1);
}

TEST(LocalDateTime, LeavesOutTheTimeAtMidnightOnly) {
  // At midnight the text is expected to be the date alone.
  const std::wstring midnight = LocalDateTimeText(EncodeDateTime({2024, 5, 6, 0, 0, 0, 0}));
  const std::wstring morning = LocalDateTimeText(EncodeDateTime({2024, 5, 6, 0, 0, 1, 0}));
  EXPECT_FALSE(midnight.empty());
  // rfind from position 0 tests for a prefix: one second after midnight, the text is the same date
  // followed by a space and the time.
  EXPECT_EQ(morning.rfind(midnight + L" ", 0), 0u) << midnight << L" | " << morning;
  EXPECT_GT(morning.size(), midnight.size() + 1);
}

TEST(LogData, ScriptStartIsTheFirstScriptStartChildAndChildrenKeepTheirOrder) {
  TLogData run(1, 1, At(7, 0, 0), L"[]", 0);
  // With no children there is no script start, so the value is 0.
  EXPECT_EQ(run.GetScriptStartTime(), 0);
  EXPECT_TRUE(run.GetSubEntries().empty());
  run.AddSubEntry(3, Row(3, 2, At(7, 1, 0)));
  run.AddSubEntry(4, Row(4, 4, At(7, 2, 0)));
  run.AddSubEntry(5, Row(5, 4, At(7, 3, 0)));
  // ID 3 is already known, so its row is replaced in its first place and the count stays at three.
  run.AddSubEntry(3, Row(3, 6, At(7, 4, 0)));  // replaces in place
  // The first event-4 child, at 7:02, wins over the later one at 7:03.
  EXPECT_EQ(run.GetScriptStartTime(), At(7, 2, 0));
  const auto& children = run.GetSubEntries();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].first, 3);
  EXPECT_EQ(children[0].second->GetEventId(), 6);
  EXPECT_EQ(children[2].first, 5);
}

// A run of years of rows, added as the reads bring them (ascending), with ids out of that order
// among them: each child once, in the order added, a repeated id replaced in its place.
TEST(LogData, AManyRowRunKeepsEveryChildInOrderAlsoWithIdsOutOfOrder) {
  // IDs 10 to 200009 are added in ascending order.
  constexpr int64_t Rows = 200000;
  TLogData run(1, 1, At(7, 0, 0), L"[]", 0);
  for (int64_t id = 10; id < 10 + Rows; ++id) run.AddSubEntry(id, Row(static_cast<int32_t>(id), 2, At(7, 1, 0)));
  run.AddSubEntry(5, Row(5, 4, At(7, 2, 0)));      // below every id so far: new, at the end
  run.AddSubEntry(500, Row(500, 6, At(7, 3, 0)));  // known: replaced in place
  run.AddSubEntry(5, Row(5, 5, At(7, 4, 0)));      // known, though below: replaced in place
  run.AddSubEntry(10 + Rows, Row(static_cast<int32_t>(10 + Rows), 3, At(7, 5, 0), 5));
  const auto& children = run.GetSubEntries();
  // Only two of the four later adds are new IDs: 5 and 10 + Rows.
  ASSERT_EQ(children.size(), static_cast<size_t>(Rows + 2));
  for (size_t place = 0; place < static_cast<size_t>(Rows); ++place)
    ASSERT_EQ(children[place].first, static_cast<int64_t>(place) + 10);
  // ID 500 sits at place 490 because the IDs start at 10.
  EXPECT_EQ(children[490].second->GetEventId(), 6);
  EXPECT_EQ(children[Rows].first, 5);
  EXPECT_EQ(children[Rows].second->GetEventId(), 5);
  EXPECT_EQ(children[Rows + 1].first, 10 + Rows);
  // Every stored key matches the ID of the row stored under it.
  for (const auto& [id, child] : children) ASSERT_EQ(child->GetId(), id);
}

TEST(LogDataContainer, KeepsTheRunsInTheOrderAddedAndFindsThemByIdAndCaption) {
  // Runs are iterated in the order they were first added.
  TLogDataContainer runs;
  runs.AddOrSetValue(7, Row(7, 1, At(7, 0, 0)));
  runs.AddOrSetValue(2, Row(2, 7, At(8, 0, 0)));
  runs.AddOrSetValue(9, Row(9, 1, At(8, 0, 0)));
  // ID 7 is already there, so its value is replaced without moving it ahead of 2 and 9.
  runs.AddOrSetValue(7, Row(7, 7, At(9, 0, 0)));  // replaces in place
  std::vector<int32_t> ids;
  for (const auto& [id, run] : runs.GetEnumerator()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<int32_t>{7, 2, 9}));
  EXPECT_EQ(runs.FindById(7)->GetEventId(), 7);
  // An ID that was never added gives nullptr.
  EXPECT_EQ(runs.FindById(3), nullptr);
  // Two runs with the same caption: the first one in order.
  EXPECT_EQ(runs.FindByString(LocalDateTimeText(At(8, 0, 0)))->GetId(), 2);
  EXPECT_EQ(runs.FindByString(L"no such time"), nullptr);
}

}  // namespace
