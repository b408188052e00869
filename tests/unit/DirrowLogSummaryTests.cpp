// The reload's two ways of reading the log, the seeks per identifier and the one grouped pass,
// against the rules a tile and the problem count apply row by row: on the same rows, with and
// without the index, every identifier must get the same last run. Rows that cannot be read (a
// date in another shape, empty, NULL, a number, a huge text, an impossible day, an event id
// beyond 32 bits) are left out on both sides.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Dirrow.LogIndexes.h"
#include "Dirrow.LogSummary.h"
#include "Dirrow.TileRules.h"
#include "FakeSettings.h"
#include "OldLog.h"
#include "Quorvel.Database.h"
#include "Quorvel.Logger.h"
#include "RecordingUtility.h"
#include "TempFolder.h"
#include "WorkerThread.h"

namespace {

using namespace Dirrow;

// One log row as a case describes it; the same rows feed both Insert and RuleLastRun, so the table
// and the row-by-row rule always see identical input.
struct TRow {
  std::wstring Identifier;
  // Held as int64_t so a case can carry an event id beyond 32 bits; Insert binds it unchanged,
  // while RuleLastRun leaves out any value outside the int32 range.
  int64_t EventId;
  std::optional<std::wstring> StartTime;  // nothing: NULL
  // When true, Insert casts the bound identifier to BLOB, so the column holds bytes instead of
  // text, and the reads must still match it as the same identifier.
  bool IdentifierAsBlob = false;          // as a foreign writer may store it
};

// One parameter set: the rows to write, the identifier looked up, and what every way of reading
// must report for it.
struct TSummaryCase {
  const char* Name;
  std::vector<TRow> Rows;
  std::wstring Identifier;
  std::wstring ExpectedLastRun;  // empty: never
  // True whenever the table holds any row for the identifier, even if none of them counts as a
  // run; OnlyOtherEventsMeansNeverButRows expects no last run but rows.
  bool ExpectedHasRows;
};

// The table as a foreign writer may have made it: the same columns and types, no NOT NULL.
const char* const LaxTable =
    "CREATE TABLE LogEntry(ID INT,ParentId BIGINT,Identifier NVARCHAR(255),EventId INT,StartTime DATETIME,"
    "EventData TEXT,ErrorCode BIGINT,VersionID INT,PRIMARY KEY (ID));";

// The first 23 characters have the same shape as a readable time, followed by 1 << 20 = 1048576
// extra characters; a row with this text must still be left out as a whole.
const std::wstring Huge = L"9999-12-31 23:59:59.999" + std::wstring(1 << 20, L'x');

// Each case gets its own temporary folder and database file, so no case sees another's rows.
class LogSummary : public testing::TestWithParam<TSummaryCase> {
protected:
  TTempFolder Folder;
  // Folder is declared first, so it is constructed before the connection opens a file in it and
  // destroyed after the connection closes.
  TTSQLiteConnection Connection{Folder.Path() + L"log.db3"};

  void Insert(const std::vector<TRow>& rows) {
    Connection.Execute(LaxTable);
    int64_t id = 0;
    for (const TRow& row : rows) {
      // ?1 to ?4 fill ID, Identifier, EventId and StartTime; ParentId, EventData, ErrorCode and
      // VersionID get fixed values.
      const char* insert = row.IdentifierAsBlob ? "INSERT INTO LogEntry VALUES(?1,0,CAST(?2 AS BLOB),?3,?4,'[]',0,0)"
                                                : "INSERT INTO LogEntry VALUES(?1,0,?2,?3,?4,'[]',0,0)";
      // A statement is prepared per row because its text depends on that row's IdentifierAsBlob.
      auto statement = Connection.Prepare(insert);
      // IDs count up from 1, keeping the primary key unique across a case's rows.
      statement.Bind(1, ++id).Bind(2, row.Identifier).Bind(3, row.EventId);
      // For a missing time parameter 4 stays unbound, and SQLite binds an unbound parameter as
      // NULL.
      if (row.StartTime) statement.Bind(4, *row.StartTime);
      statement.Execute();
    }
  }

  // The rule applied row by row to the rows that can be read.
  static TDateTime RuleLastRun(const std::vector<TRow>& rows, const std::wstring& identifier) {
    std::vector<TLogEntry> entries;
    entries.reserve(rows.size());
    for (const TRow& row : rows) {
      // A row with no time, or with text TryStorageTextToDateTime rejects, gets nullopt and is
      // skipped below, as the reads are expected to skip it.
      const auto start = row.StartTime ? TryStorageTextToDateTime(*row.StartTime) : std::nullopt;
      // Out-of-range event ids are dropped before the narrowing cast; otherwise 4294967301 would
      // wrap to 5 and count as a run in EventIdBeyond32BitsIsNoRun.
      if (!start || row.EventId < INT32_MIN || row.EventId > INT32_MAX) continue;
      TLogEntry& entry = entries.emplace_back();
      entry.SetIdentifier(row.Identifier);
      entry.SetEventId(static_cast<int32_t>(row.EventId));
      entry.SetStartTime(*start);
    }
    // Pointers are taken only after the loop, once entries stops growing, so none of them dangles.
    std::vector<TLogEntry*> pointers;
    for (auto& entry : entries) pointers.push_back(&entry);
    // LastRunTime decides which event ids count as runs and which is latest; the test only
    // requires every read to agree with it.
    return LastRunTime(pointers, identifier);
  }
};

TEST_P(LogSummary, SeeksAndTheOnePassMatchTheRowRulesWithAndWithoutIndex) {
  const TSummaryCase& c = GetParam();
  Insert(c.Rows);
  // An empty expected text means never, which is compared as 0.
  const TDateTime expected = c.ExpectedLastRun.empty() ? 0 : StorageTextToDateTime(c.ExpectedLastRun);
  // Checks the case against the rule first, so a wrong expectation fails here instead of looking
  // like a disagreement between reads.
  ASSERT_DOUBLE_EQ(RuleLastRun(c.Rows, c.Identifier), expected) << "the case itself disagrees with the rule";
  // The same rows are read first without the index and then after AddLogIndexes, so both query
  // plans must give the same answer.
  for (const bool indexed : {false, true}) {
    if (indexed) {
      ASSERT_TRUE(AddLogIndexes(Connection));
    }
    // Four reads of one table: the grouped pass with its default slices and with one row per
    // slice, the seeks for the case's identifier plus a name no row has, and the read labelled
    // chosen.
    const std::pair<const char*, TLogSummary> reads[] = {
        {"one pass", TLogSummary::ReadAll(Connection)},
        {"one pass, a row per slice", TLogSummary::ReadAll(Connection, 1)},
        {"seeks", TLogSummary::ReadEach(Connection, {c.Identifier, L"unrelated"})},
        {"chosen", TLogSummary::Read(Connection, {c.Identifier})}};
    for (const auto& [way, summary] : reads) {
      // Cases whose identifier has no readable row expect LastRun 0, and HasRows false when the
      // table has no row for it at all.
      const TIdentifierLog log = summary.Find(c.Identifier);
      EXPECT_DOUBLE_EQ(log.LastRun, expected) << way << (indexed ? " with" : " without") << " index";
      EXPECT_EQ(log.HasRows, c.ExpectedHasRows) << way << (indexed ? " with" : " without") << " index";
    }
  }
}

// Three times a day apart, in the storage shape the reads accept, used to order rows within cases.
const wchar_t* const T1 = L"2024-05-01 08:00:00.000";
const wchar_t* const T2 = L"2024-05-02 08:00:00.000";
const wchar_t* const T3 = L"2024-05-03 08:00:00.000";

// In the first case, ids 5 at T1 and 7 at T2 are runs, while 3, 6, 2 and 4 at the later T3 are
// not, so the last run is T2; the final lambda names each case by its Name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogSummary,
    testing::Values(
        TSummaryCase{"EndedAndSkippedRunsCountTheLatestWins",
                     {{L"job", 1, T1},
                      {L"job", 5, T1},
                      {L"job", 7, T2},
                      {L"job", 3, T3},
                      {L"job", 6, T3},
                      {L"job", 2, T3},
                      {L"job", 4, T3}},
                     L"job",
                     T2,
                     true},
        TSummaryCase{"LetterCaseMatters", {{L"Job", 5, T3}, {L"job", 5, T1}}, L"job", T1, true},
        TSummaryCase{"OtherCaseOnly", {{L"Job", 5, T3}}, L"job", L"", false},
        TSummaryCase{"TrailingBlankIsAnotherIdentifier", {{L"job ", 5, T3}}, L"job", L"", false},
        TSummaryCase{"NonAsciiIdentifier",
                     {{L"Sicherung \u00e4", 7, T2}, {L"Sicherung \u00c4", 7, T3}},
                     L"Sicherung \u00e4",
                     T2,
                     true},
        TSummaryCase{
            "OnlyOtherEventsMeansNeverButRows", {{L"job", 1, T1}, {L"job", 3, T2}, {L"job", 6, T3}}, L"job", L"", true},
        TSummaryCase{"UnknownIdentifier", {{L"other", 5, T1}}, L"job", L"", false},
        TSummaryCase{"EmptyIdentifier", {{L"", 7, T1}, {L"job", 7, T2}}, L"", T1, true},
        TSummaryCase{"SecondsAndMillisecondsCompareAsTimes",
                     {{L"job", 5, L"2024-05-06 07:08:09.500"}, {L"job", 5, L"2024-05-06 07:08:09"}},
                     L"job",
                     L"2024-05-06 07:08:09.500",
                     true},
        TSummaryCase{"WithoutMillisecondsStillReads",
                     {{L"job", 7, L"2024-05-06 07:08:10"}, {L"job", 5, T1}},
                     L"job",
                     L"2024-05-06 07:08:10",
                     true},
        TSummaryCase{"OtherDateFormatIsLeftOut", {{L"job", 5, L"31.12.2024 10:00"}, {L"job", 5, T1}}, L"job", T1, true},
        TSummaryCase{
            "EmptyAndNullAreLeftOut", {{L"job", 7, L""}, {L"job", 7, std::nullopt}, {L"job", 5, T1}}, L"job", T1, true},
        TSummaryCase{"OnlyBadDatesMeansNever", {{L"job", 7, L""}, {L"job", 5, std::nullopt}}, L"job", L"", true},
        TSummaryCase{"ImpossibleDaysAreLeftOut",
                     {{L"job", 5, L"2025-02-29 10:00:00.000"},
                      {L"job", 5, L"2024-13-01 10:00:00.000"},
                      {L"job", 5, L"2024-06-31 10:00:00.000"},
                      {L"job", 5, L"2024-12-31 24:00:00.000"},
                      {L"job", 5, L"2024-12-31 10:60:00.000"},
                      {L"job", 5, L"2024-12-31 10:00:60.000"},
                      {L"job", 5, L"2025-00-10 10:00:00.000"},
                      {L"job", 5, L"2024-12-00 10:00:00.000"},
                      {L"job", 5, L"2024-12-32 10:00:00.000"},
                      {L"job", 5, T1}},
                     L"job",
                     T1,
                     true},
        TSummaryCase{"YearZeroIsLeftOut", {{L"job", 5, L"0000-01-01 10:00:00.000"}}, L"job", L"", true},
        TSummaryCase{"LeapDayAndLastYearCount",
                     {{L"job", 5, L"2024-02-29 23:59:59.999"}, {L"other", 5, L"9999-12-31 23:59:59.999"}},
                     L"job",
                     L"2024-02-29 23:59:59.999",
                     true},
        TSummaryCase{"ShapeWithJunkIsLeftOut",
                     {{L"job", 5, L"2024-05-09 08:00:00.0001"},
                      {L"job", 5, L"2024-05-09 08:00:00,000"},
                      {L"job", 5, L" 2024-05-09 08:00:00.000"},
                      {L"job", 5, L"2024-05-09T08:00:00.000"},
                      {L"job", 5, T1}},
                     L"job",
                     T1,
                     true},
        TSummaryCase{"NumberIsLeftOut", {{L"job", 5, L"45000.5"}, {L"job", 7, L"45000"}}, L"job", L"", true},
        TSummaryCase{"HugeTextIsLeftOut", {{L"job", 5, Huge}, {L"job", 7, T2}}, L"job", T2, true},
        TSummaryCase{"EventIdBeyond32BitsIsNoRun", {{L"job", 4294967301LL, T3}, {L"job", 7, T1}}, L"job", T1, true},
        TSummaryCase{"IdentifierStoredAsBlobIsTheSame",
                     {{L"job", 5, T1}, {L"job", 7, T2, true}, {L"jobs", 7, T3, true}},
                     L"job",
                     T2,
                     true},
        TSummaryCase{"OnlyABlobIdentifierHasRows", {{L"job", 3, T1, true}}, L"job", L"", true},
        TSummaryCase{"UnreadableNewerValuesAreSkippedOnTheWayDown",
                     {{L"job", 5, T1},
                      {L"job", 5, L"9999-99-99 99:99:99.999"},
                      {L"job", 5, L"zzz"},
                      {L"job", 7, Huge},
                      {L"job", 7, T2}},
                     L"job",
                     T2,
                     true}),
    [](const testing::TestParamInfo<TSummaryCase>& test) { return test.param.Name; });

// Adding the indexes twice must leave one LogEntryIdentifier index and must not change the table's
// definition.
TEST(LogSummaryIndex, AddingItTwiceKeepsOneIndexAndTheTable) {
  TTempFolder folder;
  TTSQLiteConnection connection(folder.Path() + L"log.db3");
  connection.Execute(LogEntryTableStatement);
  AddLogIndexes(connection);
  AddLogIndexes(connection);
  auto count =
      connection.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'LogEntryIdentifier'");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.ColumnInt64(0), 1);
  auto table = connection.Prepare("SELECT sql FROM sqlite_master WHERE type = 'table'");
  ASSERT_TRUE(table.Step());
  // The stored table text still begins with the NOT NULL form that LogEntryTableStatement created.
  EXPECT_EQ(table.ColumnText(0).find(L"CREATE TABLE LogEntry(ID INT NOT NULL,"), 0u);
  // A second row would mean another table exists beside LogEntry.
  EXPECT_FALSE(table.Step());
}

// A launcher's run while the notifier's first start reads an old log without the indexes: the read
// goes slice by slice, so the run's rows, which wait longer than a slice, are all written. The
// waits and the slices are shrunk with the log: the row wait is a third of one whole pass over
// this log on this machine now (a read without slices would cost the rows), a slice a thirtieth
// of the log. (The indexes that the start adds beside, in pieces, are held against a launcher's
// real wait in DirrowLogIndexesTests.)
TEST(LogSummaryIndex, AFirstStartOnAnOldLogCostsALauncherNoRow) {
  auto settings = std::make_shared<TFakeSettings>();
  const std::wstring file = settings->GetLogDirectory(L"log.db3");
  // 600000 rows make one unsliced pass long enough to measure the launcher's row wait against it.
  constexpr int Rows = 600000;
  OldLog::Write(file, Rows, T1);
  // OnePassMs times a whole pass over this file on this machine before the notifier opens it, so
  // the wait follows the machine's speed.
  const DWORD rowWaitMs = OldLog::RowWaitMs(OldLog::OnePassMs(file));
  TTSQLiteConnection notifier(file);
  const auto boxes = std::make_shared<TRecordingUtility>();
  TConfigDatabaseLogger launcher(std::make_shared<TTrysilDatabase>(settings), settings, boxes, rowWaitMs);
  TLogSummary log;
  // The first start reads on its own thread in slices of Rows / 30 = 20000 rows, while the loop
  // below writes through the launcher.
  TWorkerThread firstStart(
      L"First start", [&](HANDLE) { log = TLogSummary::ReadAll(notifier, Rows / 30); }, TWorkerThread::UnboundedStop);
  // Pauses of 30, 100, 200 and 300 ms spread four starts over about 630 ms, so the writes fall at
  // different points of the read.
  for (const DWORD pauseMs : {30u, 100u, 200u, 300u}) {
    ::Sleep(pauseMs);
    launcher.LogScriptStart(L"job-7");
  }
  ASSERT_TRUE(firstStart.WaitFor(OldLog::ConditionMs));
  ASSERT_TRUE(launcher.WaitForRows(OldLog::ConditionMs));
  auto count = notifier.Prepare("SELECT COUNT(*) FROM LogEntry");
  ASSERT_TRUE(count.Step());
  // The 600000 old rows plus one row per start give 600004, so every start was written.
  EXPECT_EQ(count.ColumnInt64(0), Rows + 4);
  // The recording utility saw no message box from the launcher.
  EXPECT_TRUE(boxes->Boxes.empty());
  // The sliced summary gives job-7 the T1 time that the old log was written with.
  EXPECT_DOUBLE_EQ(log.Find(L"job-7").LastRun, StorageTextToDateTime(T1));
}

TEST(LogSummaryIndex, AReadOnlyFileIsReadWithoutIt) {
  TTempFolder folder;
  const std::wstring file = folder.Path() + L"log.db3";
  {
    TTSQLiteConnection connection(file);
    connection.Execute(LogEntryTableStatement);
    connection.Execute("INSERT INTO LogEntry VALUES(1,0,'job',7,'2024-05-01 08:00:00.000','x',0,0);");
  }
  // The first connection is closed by its scope before the file becomes read-only, so the second
  // one opens a file it cannot change.
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  {
    TTSQLiteConnection connection(file);
    // AddLogIndexes must not throw on a file it cannot write to, and the summary must still come
    // out right without the index.
    EXPECT_NO_THROW(AddLogIndexes(connection));
    EXPECT_DOUBLE_EQ(TLogSummary::ReadAll(connection).Find(L"job").LastRun,
                     StorageTextToDateTime(L"2024-05-01 08:00:00.000"));
  }
  ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
