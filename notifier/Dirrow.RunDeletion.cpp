#include "Dirrow.RunDeletion.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Dirrow.LogSlices.h"
#include "WorkerThread.h"

namespace Dirrow {

namespace {

// A page of the rows through the index: a short read of its own.
constexpr int64_t FindPageRows = 20000;
constexpr ULONGLONG MinDeletePauseMs = 20;

// Every value travels as a bound parameter: ?1 the identifier, ?2 to ?3 the runs (by the start
// row's Id or a row's ParentId).
const char* const StartRowsAfter =
    "SELECT ROWID, Id, ParentId FROM LogEntry WHERE Identifier = ?1 AND ParentId = 0 AND Id BETWEEN ?2 AND ?3 AND "
    "Id > ?4 ORDER BY Id LIMIT ?6;";
const char* const RunRowsAfter =
    "SELECT ROWID, Id, ParentId FROM LogEntry WHERE Identifier = ?1 AND ParentId BETWEEN ?2 AND ?3 AND ParentId <> 0 "
    "AND (ParentId, Id) > (?4, ?5) ORDER BY ParentId, Id LIMIT ?6;";
// Without the index: the rows of one piece of row ids (?4 to ?5); the unary plus keeps SQLite on
// the row-id range.
const char* const RowsBetween =
    "SELECT ROWID, Id, ParentId FROM LogEntry WHERE ROWID BETWEEN ?4 AND ?5 AND +Identifier = ?1 AND ((+ParentId = 0 "
    "AND +Id BETWEEN ?2 AND ?3) OR (+ParentId <> 0 AND +ParentId BETWEEN ?2 AND ?3));";
const char* const NewestRow = "SELECT IFNULL(MAX(ROWID), 0) FROM LogEntry;";
// A row as it was found, and no other that took its row id meanwhile.
const char* const DeleteRow =
    "DELETE FROM LogEntry WHERE ROWID = ?1 AND Id = ?2 AND ParentId = ?3 AND Identifier = ?4;";
// The rows that a launcher added, after they were found (above row id ?2), to the runs up to ?4
// whose start rows are gone now; never those of a run that is still there, nor any start row.
const char* const DeleteLateRows =
    "DELETE FROM LogEntry WHERE ROWID > ?2 AND +Identifier = ?1 AND +ParentId BETWEEN ?3 AND ?4 AND +ParentId <> 0 "
    "AND NOT EXISTS(SELECT 1 FROM LogEntry AS run WHERE run.Id = LogEntry.ParentId AND run.ParentId = 0 AND "
    "run.Identifier = ?1);";

struct TFoundRow {
  int64_t RowId;
  int64_t Id;
  int64_t ParentId;
};

// The rows to delete by run: the start row's Id, or the ParentId of rows whose start row is gone;
// each run's start row first.
using TFoundRuns = std::map<int64_t, std::vector<TFoundRow>>;

void Add(TFoundRuns& Runs, TTStatement& Select) {
  const TFoundRow row{Select.ColumnInt64(0), Select.ColumnInt64(1), Select.ColumnInt64(2)};
  auto& rows = Runs[row.ParentId == 0 ? row.Id : row.ParentId];
  if (row.ParentId == 0)
    rows.insert(rows.begin(), row);
  else
    rows.push_back(row);
}

// The runs' rows of a page or a piece, read in the order of their keys, added to those found before.
void Merge(TFoundRuns& Runs, const TFoundRuns& Part) {
  for (const auto& [run, rows] : Part) {
    auto& found = Runs[run];
    found.insert(rows.front().ParentId == 0 ? found.begin() : found.end(), rows.begin(), rows.end());
  }
}

// Pages of `Sql` (?4, ?5 the key of the last row read, ?6 the page's size) until a page is short,
// each a read of its own.
bool FindInPages(TTSQLiteConnection& Connection, HANDLE Cancel, const char* Sql, const std::wstring& Identifier,
                 int64_t Low, int64_t High, TFoundRuns& Runs) {
  std::unique_ptr<TTStatement> select;
  if (!ReadPastLocks(Cancel, [&] { select = std::make_unique<TTStatement>(Connection.Prepare(Sql)); })) return false;
  int64_t afterParent = INT64_MIN;
  int64_t afterId = INT64_MIN;
  for (int64_t read = FindPageRows; read == FindPageRows;) {
    TFoundRuns page;
    if (!ReadPastLocks(Cancel, [&] {
          page.clear();
          read = 0;
          select->Reset();
          select->Bind(1, Identifier).Bind(2, Low).Bind(3, High).Bind(4, Sql == StartRowsAfter ? afterId : afterParent);
          select->Bind(5, afterId).Bind(6, FindPageRows);
          while (select->Step()) {
            ++read;
            Add(page, *select);
          }
          select->Reset();
        }))
      return false;
    if (page.empty()) break;
    // The last row of the page in the statement's order: the greatest key.
    const TFoundRow& last = page.rbegin()->second.back();
    afterParent = last.ParentId;
    afterId = Sql == StartRowsAfter ? page.rbegin()->first : last.Id;
    Merge(Runs, page);
  }
  return true;
}

// Without the index, piece by piece over the row ids.
bool FindInSlices(TTSQLiteConnection& Connection, HANDLE Cancel, const std::wstring& Identifier, int64_t Low,
                  int64_t High, TFoundRuns& Runs) {
  std::unique_ptr<TLogSlices> slices;
  std::unique_ptr<TTStatement> select;
  if (!ReadPastLocks(Cancel, [&] {
        slices = std::make_unique<TLogSlices>(RowIdSlices(Connection, false));
        select = std::make_unique<TTStatement>(Connection.Prepare(RowsBetween));
      }))
    return false;
  bool more = true;
  int64_t first = 0;
  int64_t last = 0;
  while (ReadPastLocks(Cancel, [&] { more = slices->Next(first, last); })) {
    if (!more) return true;
    TFoundRuns piece;
    if (!ReadPastLocks(Cancel, [&] {
          piece.clear();
          select->Reset();
          select->Bind(1, Identifier).Bind(2, Low).Bind(3, High).Bind(4, first).Bind(5, last);
          while (select->Step()) Add(piece, *select);
          select->Reset();
        }))
      return false;
    Merge(Runs, piece);
  }
  return false;
}

// What one write transaction deletes: whole runs, oldest first, up to `TransactionRows` rows; a
// larger run's rows are cut into pieces, its start row in the first. `LastRun`: the newest run
// whose start row is gone once it is done.
struct TShare {
  std::vector<TFoundRow> Rows;
  int64_t LastRun;
};

std::vector<TShare> Shares(const TFoundRuns& Runs, int64_t TransactionRows) {
  const auto most = static_cast<size_t>(std::max<int64_t>(TransactionRows, 1));
  std::vector<TShare> shares;
  for (const auto& [run, rows] : Runs) {
    if (!shares.empty() && shares.back().Rows.size() + rows.size() <= most) {
      shares.back().Rows.insert(shares.back().Rows.end(), rows.begin(), rows.end());
      shares.back().LastRun = run;
      continue;
    }
    for (size_t from = 0; from < rows.size(); from += most)
      shares.push_back({{rows.begin() + static_cast<ptrdiff_t>(from),
                         rows.begin() + static_cast<ptrdiff_t>(std::min(rows.size(), from + most))},
                        run});
  }
  return shares;
}

}  // namespace

bool DeleteRuns(TTSQLiteConnection& Connection, HANDLE Cancel, const std::wstring& Identifier, int64_t RecordId,
                TRunsToDelete Which, int64_t TransactionRows) {
  const int64_t low = Which == TRunsToDelete::This ? RecordId : INT64_MIN;
  // Every row added from here on lies above this row id.
  int64_t fresh = 0;
  bool indexed = false;
  if (!ReadPastLocks(Cancel, [&] {
        auto newest = Connection.Prepare(NewestRow);
        fresh = newest.Step() ? newest.ColumnInt64(0) : 0;
        newest.Reset();
        indexed = HasRunIndex(Connection);
      }))
    return false;
  TFoundRuns runs;
  if (!(indexed ? FindInPages(Connection, Cancel, StartRowsAfter, Identifier, low, RecordId, runs) &&
                      FindInPages(Connection, Cancel, RunRowsAfter, Identifier, low, RecordId, runs)
                : FindInSlices(Connection, Cancel, Identifier, low, RecordId, runs)))
    return false;
  std::unique_ptr<TTStatement> remove;
  std::unique_ptr<TTStatement> late;
  std::unique_ptr<TTStatement> newest;
  if (!ReadPastLocks(Cancel, [&] {
        remove = std::make_unique<TTStatement>(Connection.Prepare(DeleteRow));
        late = std::make_unique<TTStatement>(Connection.Prepare(DeleteLateRows));
        newest = std::make_unique<TTStatement>(Connection.Prepare(NewestRow));
      }))
    return false;
  for (const TShare& share : Shares(runs, TransactionRows)) {
    ULONGLONG held = 0;
    if (!ReadPastLocks(Cancel, [&] {
          TTTransaction transaction(Connection);
          const ULONGLONG start = ::GetTickCount64();
          for (const TFoundRow& row : share.Rows) {
            remove->Reset();
            remove->Bind(1, row.RowId).Bind(2, row.Id).Bind(3, row.ParentId).Bind(4, Identifier);
            remove->Execute();
          }
          remove->Reset();
          late->Reset();
          late->Bind(1, Identifier).Bind(2, fresh).Bind(3, low).Bind(4, share.LastRun);
          late->Execute();
          late->Reset();
          newest->Reset();
          const int64_t top = newest->Step() ? newest->ColumnInt64(0) : 0;
          newest->Reset();
          transaction.Commit();
          // The deleted rows' row ids may be given out again.
          fresh = std::min(fresh, top);
          held = ::GetTickCount64() - start;
        }))
      return false;
    // At least a moment, so that a launcher's next try for its row finds the file free.
    if (::WaitForSingleObject(Cancel, static_cast<DWORD>(std::max<ULONGLONG>(held, MinDeletePauseMs))) == WAIT_OBJECT_0)
      return false;
  }
  return true;
}

}  // namespace Dirrow
