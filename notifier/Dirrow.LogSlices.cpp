#include "Dirrow.LogSlices.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "WorkerThread.h"

namespace Dirrow {

namespace {
constexpr ULONGLONG MinDeletePauseMs = 20;
}

TLogSlices::TLogSlices(TTStatement SliceEnd, bool Descending, int64_t SliceRows)
    : FSliceEnd(std::move(SliceEnd)),
      FDescending(Descending),
      FSliceRows(SliceRows),
      FFrom(Descending ? INT64_MAX : INT64_MIN) {}

bool TLogSlices::Next(int64_t& Low, int64_t& High) {
  if (FDone) return false;
  // Also after a step that met a lock, so that it can be tried again.
  FSliceEnd.Reset();
  FSliceEnd.Bind(1, FFrom).Bind(2, FSliceRows - 1);
  const bool more = FSliceEnd.Step();
  const int64_t last = FDescending ? INT64_MIN : INT64_MAX;
  const int64_t end = more ? FSliceEnd.ColumnInt64(0) : last;
  // Ends the statement's read transaction before the piece is read.
  FSliceEnd.Reset();
  Low = FDescending ? end : FFrom;
  High = FDescending ? FFrom : end;
  FDone = end == last;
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

bool ReadPastLocks(HANDLE Cancel, const std::function<void()>& Read) {
  for (;;) {
    if (CancelRequested(Cancel)) return false;
    try {
      Read();
      return true;
    } catch (const EDatabaseError& error) {
      if ((error.ResultCode() & 0xff) != SQLITE_BUSY) throw;
    }
  }
}

bool DeleteInPieces(TTSQLiteConnection& Connection, HANDLE Cancel, TTStatement& Delete, int64_t SliceRows) {
  TLogSlices slices = RowIdSlices(Connection, false, SliceRows);
  bool more = true;
  int64_t low = 0;
  int64_t high = 0;
  while (ReadPastLocks(Cancel, [&] { more = slices.Next(low, high); })) {
    if (!more) return true;
    ULONGLONG held = 0;
    if (!ReadPastLocks(Cancel, [&] {
          TTTransaction transaction(Connection);
          const ULONGLONG start = ::GetTickCount64();
          Delete.Reset();
          Delete.Bind(3, low).Bind(4, high);
          Delete.Execute();
          Delete.Reset();
          transaction.Commit();
          held = ::GetTickCount64() - start;
        }))
      return false;
    // At least a moment, so that a launcher's next try for its row finds the file free.
    ::WaitForSingleObject(Cancel, static_cast<DWORD>(std::max<ULONGLONG>(held, MinDeletePauseMs)));
  }
  return false;
}

}  // namespace Dirrow
