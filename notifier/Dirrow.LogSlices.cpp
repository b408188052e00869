/*
 * Walks the LogEntry table in pieces of row ids. TLogSlices asks a prepared statement for the key
 * SliceRows - 1 steps on from where the last piece ended, and hands out each piece as an inclusive
 * range. RowIdSlices supplies that statement over ROWID. Worker connections wait for locks in
 * short steps and stop their statements on cancel, and ReadPastLocks repeats a read that met
 * SQLITE_BUSY.
 */
#include "Dirrow.LogSlices.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

#include "WorkerThread.h"

namespace Dirrow {

TLogSlices::TLogSlices(TTStatement SliceEnd, bool Descending, int64_t SliceRows)
    : FSliceEnd(std::move(SliceEnd)),
      FDescending(Descending),
      FSliceRows(SliceRows),
      FFrom(Descending ? INT64_MAX : INT64_MIN) {}

bool TLogSlices::Next(int64_t& Low, int64_t& High) {
  if (FDone) return false;
  // Also after a step that met a lock, so that it can be tried again.
  FSliceEnd.Reset();
  // The offset is SliceRows - 1, so a piece holds SliceRows keys: ascending from INT64_MIN with
  // 100000 over keys 1 to 250000, the end is 100000, then 200000, then none.
  FSliceEnd.Bind(1, FFrom).Bind(2, FSliceRows - 1);
  const bool more = FSliceEnd.Step();
  const int64_t last = FDescending ? INT64_MIN : INT64_MAX;
  // No key that far on: the piece runs to the end of the key range, and the walk ends with it.
  const int64_t end = more ? FSliceEnd.ColumnInt64(0) : last;
  // Ends the statement's read transaction before the piece is read.
  FSliceEnd.Reset();
  Low = FDescending ? end : FFrom;
  High = FDescending ? FFrom : end;
  FDone = end == last;
  // The next piece starts one key past this end, so no key is in two pieces.
  if (!FDone) FFrom = FDescending ? end - 1 : end + 1;
  return true;
}

TLogSlices RowIdSlices(TTSQLiteConnection& Connection, bool NewestFirst, int64_t SliceRows) {
  return TLogSlices(
      Connection.Prepare(NewestFirst ? "SELECT ROWID FROM LogEntry WHERE ROWID <= ?1 ORDER BY ROWID DESC "
                                       "LIMIT 1 OFFSET ?2;"
                                     : "SELECT ROWID FROM LogEntry WHERE ROWID >= ?1 ORDER BY ROWID LIMIT 1 "
                                       "OFFSET ?2;"),
      NewestFirst, SliceRows);
}

TTSQLiteConnection OpenWorkerConnection(const std::wstring& File, HANDLE Cancel) {
  TTSQLiteConnection connection(File);
  connection.SetBusyTimeout(ReaderLockStepMs);
  connection.StopStatementsWhen([Cancel] { return CancelRequested(Cancel); });
  return connection;
}

bool ReadPastLocks(HANDLE Cancel, const std::function<void()>& Read) {
  for (;;) {
    if (CancelRequested(Cancel)) return false;
    try {
      Read();
      return true;
    } catch (const EDatabaseError& error) {
      // Any error other than a lock passes on; a lock loops back to the cancel test.
      if ((error.ResultCode() & 0xff) != SQLITE_BUSY) throw;
    }
  }
}

bool HasRunIndex(TTSQLiteConnection& Connection) {
  return Connection
      .Prepare(
          "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'LogEntryRun' AND tbl_name = 'LogEntry' "
          "COLLATE NOCASE;")
      .Step();
}

}  // namespace Dirrow
