#pragma once
// Reads that go through years of log piece by piece. Each piece is read on its own, in its own
// short read transaction, so that a launcher waiting to write its row waits for one piece at
// most, however large the log and however slow the machine.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Quorvel.Database.h"

namespace Dirrow {

// A piece takes well under a second even under Wine on a loaded machine.
inline constexpr int64_t LogSliceRows = 100000;

// How long a reader on a thread of its own waits for another program's lock at a time; between
// these waits it looks at its cancel event.
inline constexpr int ReaderLockStepMs = 250;

// The keys of a walk through the log in pieces of `SliceRows` keys, as inclusive ranges.
// `SliceEnd` delivers the key `?2` keys on from `?1` (inclusive) in the walk's order, ascending
// or descending; the caller binds its other parameters.
class TLogSlices {
public:
  TLogSlices(TTStatement SliceEnd, bool Descending, int64_t SliceRows = LogSliceRows);
  // The next piece, from `Low` to `High` inclusive; false once the walk is done.
  bool Next(int64_t& Low, int64_t& High);

private:
  TTStatement FSliceEnd;
  bool FDescending;
  int64_t FSliceRows;
  int64_t FFrom;
  bool FDone = false;
};

// The row ids of the whole table, oldest first or newest first.
TLogSlices RowIdSlices(TTSQLiteConnection& Connection, bool NewestFirst, int64_t SliceRows = LogSliceRows);

// A connection to `File` for a read or a deletion on a thread of its own: it waits for another
// program's lock in steps of ReaderLockStepMs, and its statement ends as soon as `Cancel` is
// signalled, so that the thread's owner can stop it at once whatever it was doing.
TTSQLiteConnection OpenWorkerConnection(const std::wstring& File, HANDLE Cancel);

// Runs `Read` until it gets past another program's lock (SQLITE_BUSY): the connection's own wait
// should be ReaderLockStepMs, so that a cancel request is seen within that. False when `Cancel`
// was signalled first; other errors pass on.
bool ReadPastLocks(HANDLE Cancel, const std::function<void()>& Read);

// Whether the log has the index through which one configuration's runs, and one run's rows, are
// a seek (LogEntryRun).
bool HasRunIndex(TTSQLiteConnection& Connection);

}  // namespace Dirrow
