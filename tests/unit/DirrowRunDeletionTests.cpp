#include <windows.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Dirrow.RunDeletion.h"
#include "Quorvel.Database.h"
#include "TempFolder.h"
#include "WorkerThread.h"

namespace {

using Dirrow::TRunsToDelete;

// Rows as (Id, ParentId, Identifier). The job's runs 1 (5 rows), 10 (7 rows, its rows among those
// of run 12), 12 (4 rows) and 30 (newer), the skip 6, rows of a run 3 whose start row is gone, and
// another job's run 7 among them.
struct TRow {
  int64_t Id;
  int64_t ParentId;
  const wchar_t* Identifier;
};
const std::vector<TRow> Log = {
    {1, 0, L"job"},   {2, 1, L"job"},   {3, 1, L"job"},   {4, 1, L"job"},    {5, 1, L"job"},
    {6, 0, L"job"},   {7, 0, L"other"}, {8, 7, L"other"}, {9, 3, L"job"},    {10, 0, L"job"},
    {11, 10, L"job"}, {12, 0, L"job"},  {13, 10, L"job"}, {14, 12, L"job"},  {15, 10, L"job"},
    {16, 12, L"job"}, {17, 10, L"job"}, {18, 10, L"job"}, {19, 7, L"other"}, {20, 10, L"job"},
    {21, 12, L"job"}, {22, 3, L"job"},  {30, 0, L"job"},  {31, 30, L"job"},  {32, 30, L"job"},
};

class RunDeletion : public testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    // With the notifier's indexes, or as an older launcher left the log.
    if (GetParam())
      CreateLogTable(Connection);
    else
      Connection.Execute(LogEntryTableStatement);
    Fill();
  }

  void Fill() {
    Connection.Execute("DELETE FROM LogEntry;");
    auto insert =
        Connection.Prepare("INSERT INTO LogEntry VALUES(?1, ?2, ?3, 1, '2024-05-06 07:00:00.000', '[]', 0, 0);");
    for (const TRow& row : Log) {
      insert.Bind(1, row.Id).Bind(2, row.ParentId).Bind(3, std::wstring(row.Identifier));
      insert.Execute();
      insert.Reset();
    }
  }

  std::set<int64_t> Ids() {
    std::set<int64_t> ids;
    auto select = Connection.Prepare("SELECT Id FROM LogEntry;");
    while (select.Step()) ids.insert(select.ColumnInt64(0));
    return ids;
  }

  // The runs (by start row) that are there without all their rows.
  std::vector<int64_t> BrokenRuns() {
    const std::set<int64_t> ids = Ids();
    std::map<int64_t, std::vector<int64_t>> runs;
    for (const TRow& row : Log)
      if (row.ParentId == 0 || std::any_of(Log.begin(), Log.end(), [&](const TRow& start) {
            return start.Id == row.ParentId && start.ParentId == 0;
          }))
        runs[row.ParentId == 0 ? row.Id : row.ParentId].push_back(row.Id);
    std::vector<int64_t> broken;
    for (const auto& [run, rows] : runs)
      if (ids.contains(run) && !std::all_of(rows.begin(), rows.end(), [&](int64_t id) { return ids.contains(id); }))
        broken.push_back(run);
    return broken;
  }

  std::set<int64_t> AllBut(const std::set<int64_t>& gone) {
    std::set<int64_t> left;
    for (const TRow& row : Log)
      if (!gone.contains(row.Id)) left.insert(row.Id);
    return left;
  }

  TTempFolder Folder;
  TTSQLiteConnection Connection{Folder.File(L"log.db3")};
  TUniqueKernelHandle Cancel{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

struct TCase {
  TRunsToDelete Which;
  int64_t RecordId;
  std::set<int64_t> Gone;
};
const std::vector<TCase> Cases = {
    // The run with all its rows, those among another run's too.
    {TRunsToDelete::This, 10, {10, 11, 13, 15, 17, 18, 20}},
    // The runs up to this one in row order with all their rows, the skip among them and the rows
    // of the run whose start row is gone; not the newer run, nor another job's.
    {TRunsToDelete::ThisAndOlder, 12, {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22}},
};

TEST_P(RunDeletion, DeletesEveryRowOfTheRunsItNamesAndNoOther) {
  for (const TCase& deletion : Cases) {
    for (const int64_t rows : {int64_t{2}, Dirrow::DeleteTransactionRows}) {
      Fill();
      EXPECT_TRUE(Dirrow::DeleteRuns(Connection, Cancel.Get(), L"job", deletion.RecordId, deletion.Which, rows));
      EXPECT_EQ(Ids(), AllBut(deletion.Gone)) << deletion.RecordId << " in transactions of " << rows << " rows";
    }
  }
}

// Stopped anywhere, in a search, a statement, a transaction or between two: every run is whole or
// gone, and nothing of another run or job went.
TEST_P(RunDeletion, EveryRunIsWholeOrGoneWhereverTheDeletionIsInterrupted) {
  constexpr int Steps = 20;
  for (const TCase& deletion : Cases) {
    Fill();
    int asked = 0;
    Connection.StopStatementsWhen([&] { return ++asked < 0; }, Steps);
    ASSERT_TRUE(Dirrow::DeleteRuns(Connection, Cancel.Get(), L"job", deletion.RecordId, deletion.Which, 3));
    const int all = asked;
    ASSERT_GT(all, 10);
    std::set<int> interruptedAt;
    for (int limit = 0; limit <= all; ++limit) {
      Fill();
      asked = 0;
      Connection.StopStatementsWhen([&] { return ++asked > limit; }, Steps);
      bool done = false;
      try {
        done = Dirrow::DeleteRuns(Connection, Cancel.Get(), L"job", deletion.RecordId, deletion.Which, 3);
      } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.ResultCode(), SQLITE_INTERRUPT) << error.Message();
        interruptedAt.insert(limit);
      }
      Connection.StopStatementsWhen([] { return false; });
      EXPECT_TRUE(BrokenRuns().empty()) << "interrupted after " << limit << " of " << all;
      const std::set<int64_t> ids = Ids();
      const std::set<int64_t> kept = AllBut(deletion.Gone);
      EXPECT_TRUE(std::includes(ids.begin(), ids.end(), kept.begin(), kept.end())) << limit;
      if (done) {
        EXPECT_EQ(ids, kept) << limit;
      }
    }
    // Some stops came inside the transactions, some before them.
    EXPECT_GT(interruptedAt.size(), 10u);
  }
}

TEST_P(RunDeletion, ACancelBeforeTheStartDeletesNothing) {
  ::SetEvent(Cancel.Get());
  EXPECT_FALSE(Dirrow::DeleteRuns(Connection, Cancel.Get(), L"job", 12, TRunsToDelete::ThisAndOlder));
  EXPECT_EQ(Ids(), AllBut({}));
}

INSTANTIATE_TEST_SUITE_P(Indexes, RunDeletion, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& test) { return test.param ? "Indexed" : "Unindexed"; });

}  // namespace
