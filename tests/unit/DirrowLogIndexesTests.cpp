// An old log gets its indexes in pieces, across starts, while other programs go on using it:
// the history window deletes runs, launchers add rows (drawing IDs that deletes freed), a foreign
// writer puts a row among the copied ones, a disk fills up. Afterwards the log must hold exactly
// the rows it would hold without the build, with all our indexes and nothing else of the build.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Dirrow.LogIndexes.h"
#include "Dirrow.LogSlices.h"
#include "Dirrow.LogSummary.h"
#include "FakeSettings.h"
#include "OldLog.h"
#include "Quorvel.Database.h"
#include "Quorvel.Logger.h"
#include "RecordingUtility.h"
#include "TempFolder.h"
#include "WorkerThread.h"

namespace {

using namespace Dirrow;

const wchar_t* const T1 = L"2024-05-01 08:00:00.000";

// More rows than are indexed in place, so that the copy is made: with pieces of one statement,
// it takes some fifty pieces.
constexpr int Rows = 24000;

// Every row, row id and every column, in row-id order.
std::vector<std::wstring> Dump(TTSQLiteConnection& connection) {
  std::vector<std::wstring> rows;
  auto select = connection.Prepare(
      "SELECT rowid || '|' || ID || '|' || ParentId || '|' || quote(Identifier) || '|' || EventId || '|' || "
      "quote(StartTime) || '|' || quote(EventData) || '|' || ErrorCode || '|' || VersionID FROM LogEntry ORDER BY "
      "rowid;");
  while (select.Step()) rows.push_back(select.ColumnText(0));
  return rows;
}

// What the file holds besides the rows: exactly the table, its key and our indexes.
std::vector<std::wstring> Schema(TTSQLiteConnection& connection) {
  std::vector<std::wstring> objects;
  auto select = connection.Prepare("SELECT type || ' ' || name || ' on ' || tbl_name FROM sqlite_master ORDER BY 1;");
  while (select.Step()) objects.push_back(select.ColumnText(0));
  return objects;
}

const std::vector<std::wstring> IndexedSchema = {
    L"index LogEntryIdentifier on LogEntry", L"index LogEntryRun on LogEntry", L"index LogEntryRunEvent on LogEntry",
    L"index sqlite_autoindex_LogEntry_1 on LogEntry", L"table LogEntry on LogEntry"};

std::wstring IntegrityCheck(TTSQLiteConnection& connection) {
  auto check = connection.Prepare("PRAGMA integrity_check;");
  check.Step();
  return check.ColumnText(0);
}

// A launcher's row, inserted the way the launcher inserts (its ID drawn as the highest row id
// plus one).
void LauncherRow(TTSQLiteConnection& connection, const std::wstring& identifier) {
  TTContext context(connection);
  TLogEntry& entry = context.CreateLogEntry();
  entry.SetIdentifier(identifier);
  entry.SetEventId(1);
  entry.SetStartTime(StorageTextToDateTime(T1));
  entry.SetEventData(L"[\"launcher\"]");
  context.Insert(entry);
}

struct TMeanwhileCase {
  const char* Name;
  // After how many steps the other programs act.
  int AtStep;
  std::vector<const char*> Statements;
  int LauncherRows;
};

class LogIndexesMeanwhile : public testing::TestWithParam<TMeanwhileCase> {};

// Each step is taken by a connection of its own, as by a start of its own: what was done stays in
// the file.
TEST_P(LogIndexesMeanwhile, TheLogEndsWithExactlyItsRowsAndBothIndexes) {
  const TMeanwhileCase& c = GetParam();
  TTempFolder folder;
  const std::wstring file = folder.Path() + L"log.db3";
  OldLog::Write(file, Rows, T1);
  TTSQLiteConnection other(file);
  std::vector<std::wstring> expected = Dump(other);
  TIndexFigures figures;
  int steps = 0;
  for (TIndexStep step = TIndexStep::More; step != TIndexStep::Done; ++steps) {
    ASSERT_LT(steps, 100) << "no end";
    if (steps == c.AtStep) {
      for (const char* statement : c.Statements) other.Execute(statement);
      for (int row = 0; row < c.LauncherRows; ++row) LauncherRow(other, L"launcher");
      expected = Dump(other);
    }
    TTSQLiteConnection start(file);
    step = AddLogIndexesStep(start, &figures, 0);
    ASSERT_NE(step, TIndexStep::LeftAlone) << "step " << steps;
    ASSERT_NE(step, TIndexStep::Busy) << "step " << steps;
  }
  EXPECT_GT(steps, c.AtStep) << "the case acted after the build";
  EXPECT_EQ(Dump(other), expected);
  EXPECT_EQ(Schema(other), IndexedSchema);
  EXPECT_TRUE(HasIdentifierIndex(other));
  EXPECT_EQ(IntegrityCheck(other), L"ok");
  // Later rows keep being drawn and indexed as usual.
  LauncherRow(other, L"after");
  EXPECT_EQ(Dump(other).size(), expected.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogIndexesMeanwhile,
    testing::Values(
        // Step 1 makes the copy, each later one copies 500 rows: at step 5, 2,000 are copied; step
        // 50 copies the last and exchanges the tables; the old one is freed up to step 62.
        TMeanwhileCase{"NothingElseHappens", 0, {}, 0},
        TMeanwhileCase{"HistoryDeletesCopiedRuns", 5, {"DELETE FROM LogEntry WHERE ID BETWEEN 100 AND 2500;"}, 0},
        TMeanwhileCase{
            "HistoryDeletesRowsNotCopiedYet", 5, {"DELETE FROM LogEntry WHERE ID BETWEEN 20000 AND 21000;"}, 0},
        TMeanwhileCase{"HistoryDeletesARunAndItsRows",
                       5,
                       {"DELETE FROM LogEntry WHERE (Identifier = 'job-7') AND (Id = 7 OR ParentId = 7);"},
                       0},
        TMeanwhileCase{"LauncherRowsDuringTheCopy", 5, {}, 5},
        TMeanwhileCase{"NewestRowsDeletedAndTheirIdsDrawnAgain", 5, {"DELETE FROM LogEntry WHERE ID > 1500;"}, 5},
        TMeanwhileCase{"ForeignRowAmongTheCopiedOnes",
                       5,
                       {"DELETE FROM LogEntry WHERE ID = 50;",
                        "INSERT INTO LogEntry(rowid,ID,ParentId,Identifier,EventId,StartTime,EventData,ErrorCode,"
                        "VersionID) VALUES(50,90000,0,'foreign',7,'2024-05-01 08:00:00.000','x',0,0);"},
                       0},
        TMeanwhileCase{"EverythingDeleted", 5, {"DELETE FROM LogEntry;"}, 3},
        TMeanwhileCase{"RowsDuringTheLastCopy", 49, {"DELETE FROM LogEntry WHERE ID < 10;"}, 2},
        TMeanwhileCase{"RowsWhileTheOldTableIsFreed", 55, {"DELETE FROM LogEntry WHERE ID < 10;"}, 2}),
    [](const testing::TestParamInfo<TMeanwhileCase>& test) { return test.param.Name; });

// A log that an older notifier indexed, without the index of the rows that decide a mark: a small
// one gets it within a piece; a large one, which a copy cannot give it, is read as it is and
// costs no other program a wait.
TEST(LogIndexes, AnOlderNotifiersLogGetsTheNewIndexWhenSmallAndIsLeftAsItIsWhenLarge) {
  for (const int rows : {100, Rows}) {
    TTempFolder folder;
    const std::wstring file = folder.Path() + L"log.db3";
    OldLog::Write(file, rows, T1);
    TTSQLiteConnection other(file);
    for (size_t i = 0; i < LogIndexesOfOlderNotifiers; ++i)
      other.Execute(LogIndexStatement(LogEntryIndexes[i], "LogEntry").c_str());
    const std::vector<std::wstring> expected = Dump(other);
    std::vector<std::wstring> olderSchema = IndexedSchema;
    std::erase(olderSchema, L"index LogEntryRunEvent on LogEntry");
    TTSQLiteConnection start(file);
    if (rows == Rows) {
      // Another program's write transaction: the build does not wait for it.
      other.Execute("BEGIN IMMEDIATE;");
      EXPECT_EQ(AddLogIndexesStep(start, nullptr, 0), TIndexStep::LeftAlone);
      other.Execute("COMMIT;");
      EXPECT_FALSE(AddLogIndexes(start));
      EXPECT_EQ(Schema(other), olderSchema);
    } else {
      EXPECT_TRUE(AddLogIndexes(start));
      EXPECT_EQ(Schema(other), IndexedSchema);
    }
    EXPECT_EQ(Dump(other), expected) << rows;
  }
}

// A disk that fills up midway: the build stops, the file stays whole and usable by everybody,
// and once there is room the build goes on to the end.
TEST(LogIndexes, AFullFileStopsTheBuildAndLosesNothing) {
  TTempFolder folder;
  const std::wstring file = folder.Path() + L"log.db3";
  OldLog::Write(file, Rows, T1);
  TTSQLiteConnection other(file);
  {
    TTSQLiteConnection start(file);
    ASSERT_EQ(AddLogIndexesStep(start, nullptr, 0), TIndexStep::More);  // the copy
    ASSERT_EQ(AddLogIndexesStep(start, nullptr, 0), TIndexStep::More);  // its first rows
    // The file may grow by a few pages only, as on a full disk.
    start.Execute("PRAGMA max_page_count = 1;");
    EXPECT_FALSE(AddLogIndexes(start));
  }
  EXPECT_EQ(IntegrityCheck(other), L"ok");
  EXPECT_FALSE(HasIdentifierIndex(other));
  // Meanwhile the log is written, pruned and read as before.
  LauncherRow(other, L"launcher");
  other.Execute("DELETE FROM LogEntry WHERE ID < 10;");
  EXPECT_DOUBLE_EQ(TLogSummary::Read(other, {L"job-7"}).Find(L"job-7").LastRun, StorageTextToDateTime(T1));
  const std::vector<std::wstring> expected = Dump(other);
  {
    TTSQLiteConnection start(file);
    EXPECT_TRUE(AddLogIndexes(start));
  }
  EXPECT_EQ(Dump(other), expected);
  EXPECT_EQ(Schema(other), IndexedSchema);
}

// Starts of the notifier, each as long as its read of the old log without the indexes and StartMs
// more (a real start also starts the program and builds the tiles), with a launcher's run beside
// each: after a few of them the log has its indexes, every launcher row is
// in it, and the old rows are all there as they were.
TEST(LogIndexes, AnOldLogHasThemAfterAFewStartsAndNoLauncherLosesARow) {
  auto settings = std::make_shared<TFakeSettings>();
  const std::wstring file = settings->GetLogDirectory(L"log.db3");
  constexpr int OldRows = 100000;
  constexpr DWORD StartMs = 3000;
  OldLog::Write(file, OldRows, T1);
  const auto checksum = [&file] {
    TTSQLiteConnection connection(file);
    auto sum = connection.Prepare(
        "SELECT COUNT(*) || ' ' || SUM((rowid * 1000003 + ID * 7919 + ParentId * 31 + EventId * 131 + ErrorCode + "
        "unicode(substr(Identifier, -1)) * 17 + length(Identifier) * 19 + length(EventData) * 23 + "
        "length(StartTime) * 29) % 1000000007) FROM LogEntry WHERE Identifier <> 'launcher';");
    sum.Step();
    return sum.ColumnText(0);
  };
  const std::wstring before = checksum();
  const auto boxes = std::make_shared<TRecordingUtility>();
  TIndexFigures figures;
  int starts = 0;
  for (bool indexed = false; !indexed; ++starts) {
    ASSERT_LT(starts, 60) << "no indexes after " << starts << " starts; longest piece " << figures.LongestWriteMs;
    TTSQLiteConnection builder(file);
    TTSQLiteConnection reader(file);
    TConfigDatabaseLogger launcher(std::make_shared<TTrysilDatabase>(settings), settings, boxes);
    TWorkerThread build(
        L"Build", [&](HANDLE cancel) { AddLogIndexes(builder, cancel, &figures); }, TWorkerThread::UnboundedStop);
    TWorkerThread start(
        L"Start",
        [&](HANDLE cancel) {
          reader.SetBusyTimeout(ReaderLockStepMs);
          ReadPastLocks(cancel, [&] { TLogSummary::Read(reader, {L"job-7"}, cancel); });
        },
        TWorkerThread::UnboundedStop);
    for (int row = 0; row < 4; ++row) {
      launcher.LogScriptStart(L"launcher");
      ::Sleep(100);
    }
    ASSERT_TRUE(start.WaitFor(OldLog::ConditionMs));
    ::Sleep(StartMs);
    // The start ends: its build stops within a piece.
    build.RequestCancel();
    ASSERT_TRUE(build.WaitFor(OldLog::ConditionMs));
    ASSERT_TRUE(launcher.WaitForRows(OldLog::ConditionMs));
    indexed = HasIdentifierIndex(reader);
  }
  std::printf("%d starts, %d pieces, the longest write transaction %.0f ms\n", starts, figures.Pieces,
              figures.LongestWriteMs);
  // The rest of the old table is freed by the next start.
  TTSQLiteConnection connection(file);
  EXPECT_TRUE(AddLogIndexes(connection));
  EXPECT_EQ(Schema(connection), IndexedSchema);
  EXPECT_EQ(checksum(), before);
  auto launched = connection.Prepare("SELECT COUNT(*) FROM LogEntry WHERE Identifier = 'launcher';");
  launched.Step();
  EXPECT_EQ(launched.ColumnInt64(0), 4 * starts);
  EXPECT_TRUE(boxes->Boxes.empty());
  // Well inside a launcher's wait for its row, also on a loaded machine.
  EXPECT_LT(figures.LongestWriteMs, TConfigDatabaseLogger::DefaultRowWaitMs / 2.0);
}

}  // namespace
