// An old log gets its indexes one by one, across starts, while other programs go on using it:
// the history window deletes runs, launchers add rows (drawing IDs that deletes freed), a foreign
// writer puts a row among the old ones, a disk fills up. Afterwards the log must hold exactly the
// rows it would hold without the build, with all our indexes and nothing else of a build.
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

// Enough rows for an index to take many pages.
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
    ASSERT_LT(steps, 10) << "no end";
    if (steps == c.AtStep) {
      for (const char* statement : c.Statements) other.Execute(statement);
      for (int row = 0; row < c.LauncherRows; ++row) LauncherRow(other, L"launcher");
      expected = Dump(other);
    }
    TTSQLiteConnection start(file);
    step = AddLogIndexesStep(start, nullptr, &figures);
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
        // Each step makes one of the three indexes.
        TMeanwhileCase{"NothingElseHappens", 0, {}, 0},
        TMeanwhileCase{"HistoryDeletesRuns", 1, {"DELETE FROM LogEntry WHERE ID BETWEEN 100 AND 2500;"}, 0},
        TMeanwhileCase{"HistoryDeletesARunAndItsRows",
                       2,
                       {"DELETE FROM LogEntry WHERE (Identifier = 'job-7') AND (Id = 7 OR ParentId = 7);"},
                       0},
        TMeanwhileCase{"LauncherRowsBetweenIndexes", 1, {}, 5},
        TMeanwhileCase{"NewestRowsDeletedAndTheirIdsDrawnAgain", 1, {"DELETE FROM LogEntry WHERE ID > 1500;"}, 5},
        TMeanwhileCase{"ForeignRowAmongTheOldOnes",
                       2,
                       {"DELETE FROM LogEntry WHERE ID = 50;",
                        "INSERT INTO LogEntry(rowid,ID,ParentId,Identifier,EventId,StartTime,EventData,ErrorCode,"
                        "VersionID) VALUES(50,90000,0,'foreign',7,'2024-05-01 08:00:00.000','x',0,0);"},
                       0},
        TMeanwhileCase{"EverythingDeleted", 1, {"DELETE FROM LogEntry;"}, 3},
        // An earlier notifier's copy of LogEntry, indexed under our names, with its triggers, and
        // the table such a copy had replaced.
        TMeanwhileCase{"AnEarlierBuildsCopyIsDropped",
                       0,
                       {"CREATE TABLE LogEntryIndexed AS SELECT * FROM LogEntry WHERE ID < 1000;",
                        "CREATE INDEX LogEntryIdentifier ON LogEntryIndexed(Identifier, EventId, StartTime);",
                        "CREATE TRIGGER LogEntryIndexedDelete AFTER DELETE ON LogEntry BEGIN DELETE FROM "
                        "LogEntryIndexed WHERE rowid = OLD.rowid; END;",
                        "CREATE TABLE LogEntryUnindexed AS SELECT * FROM LogEntry WHERE ID < 1000;"},
                       2}),
    [](const testing::TestParamInfo<TMeanwhileCase>& test) { return test.param.Name; });

// An old log of `Rows` rows in a folder of its own, and another program's connection to it.
struct TOldLogFile {
  TOldLogFile() { OldLog::Write(File, Rows, T1); }
  TTempFolder Folder;
  const std::wstring File = Folder.Path() + L"log.db3";
};

class LogIndexesOnAnOldLog : public testing::Test {
protected:
  TOldLogFile Log;
  const std::wstring& file = Log.File;
  TTSQLiteConnection other{Log.File};
};

// A log that an older notifier indexed, without the index of the rows that decide a mark, gets
// it; another program's write transaction is waited for only a little.
TEST_F(LogIndexesOnAnOldLog, AnOlderNotifiersLogGetsTheNewIndex) {
  for (size_t i = 0; i < LogIndexesOfOlderNotifiers; ++i)
    other.Execute(LogIndexStatement(LogEntryIndexes[i], "LogEntry").c_str());
  const std::vector<std::wstring> expected = Dump(other);
  TTSQLiteConnection start(file);
  start.SetBusyTimeout(ReaderLockStepMs);
  other.Execute("BEGIN IMMEDIATE;");
  EXPECT_EQ(AddLogIndexesStep(start), TIndexStep::Busy);
  other.Execute("COMMIT;");
  EXPECT_TRUE(AddLogIndexes(start));
  EXPECT_EQ(Schema(other), IndexedSchema);
  EXPECT_EQ(Dump(other), expected);
}

// A statement that outlasts its bound, and one whose build is cancelled, is interrupted and
// undone: the log is as it was, and the next start begins again.
TEST_F(LogIndexesOnAnOldLog, AnIndexThatTakesTooLongOrIsCancelledIsUndone) {
  const std::vector<std::wstring> unindexed = Schema(other);
  const std::vector<std::wstring> rows = Dump(other);
  TUniqueKernelHandle cancel(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
  TTSQLiteConnection start(file);
  EXPECT_EQ(AddLogIndexesStep(start, nullptr, nullptr, 0), TIndexStep::LeftAlone);
  EXPECT_EQ(AddLogIndexesStep(start, cancel.Get(), nullptr), TIndexStep::Busy);
  EXPECT_FALSE(AddLogIndexes(start, cancel.Get()));
  EXPECT_EQ(Schema(other), unindexed);
  EXPECT_EQ(Dump(other), rows);
  EXPECT_EQ(IntegrityCheck(other), L"ok");
  EXPECT_TRUE(AddLogIndexes(start));
  EXPECT_EQ(Schema(other), IndexedSchema);
}

// A disk without room for the indexes: the build stops, nothing of it is left in the file, which
// stays whole and usable by everybody, and once there is room the build goes on to the end.
TEST_F(LogIndexesOnAnOldLog, AFullFileStopsTheBuildAndLeavesNothingOfIt) {
  const std::vector<std::wstring> unindexed = Schema(other);
  {
    TTSQLiteConnection start(file);
    // The file may grow by a few pages only, as on a disk that is nearly full.
    const int64_t pages = [&start] {
      auto count = start.Prepare("PRAGMA page_count;");
      count.Step();
      return count.ColumnInt64(0);
    }();
    start.Execute(("PRAGMA max_page_count = " + std::to_string(pages + 50) + ";").c_str());
    EXPECT_FALSE(AddLogIndexes(start));
  }
  EXPECT_EQ(Schema(other), unindexed);
  EXPECT_EQ(IntegrityCheck(other), L"ok");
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
// each: after a few of them the log has its indexes, every launcher row is in it, and the old rows
// are all there as they were.
TEST(LogIndexes, AnOldLogHasThemAfterAFewStartsAndNoLauncherLosesARow) {
  auto settings = std::make_shared<TFakeSettings>();
  const std::wstring file = settings->GetLogDirectory(L"log.db3");
  // As many as an index is made of within its bound on a loaded machine.
  constexpr int OldRows = 60000;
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
    ASSERT_LT(starts, 60) << "no indexes after " << starts << " starts; longest write " << figures.LongestWriteMs;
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
    // The start ends: its build stops at once.
    build.RequestCancel();
    ASSERT_TRUE(build.WaitFor(OldLog::ConditionMs));
    ASSERT_TRUE(launcher.WaitForRows(OldLog::ConditionMs));
    indexed = HasIdentifierIndex(reader);
  }
  std::printf("%d starts, %d write transactions, the longest %.0f ms\n", starts, figures.Transactions,
              figures.LongestWriteMs);
  // A later start has nothing left to do.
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
