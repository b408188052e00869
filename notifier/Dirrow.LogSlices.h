#pragma once
// Reads that go through years of log piece by piece. Each piece is read on its own, in its own
// short read transaction, so that a launcher waiting to write its row waits for one piece at
// most, however large the log and however slow the machine.
#include <windows.h>

#include <cstdint>
#include <functional>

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

// Runs `Read` until it gets past another program's lock (SQLITE_BUSY): the connection's own wait
// should be ReaderLockStepMs, so that a cancel request is seen within that. False when `Cancel`
// was signalled first; other errors pass on.
bool ReadPastLocks(HANDLE Cancel, const std::function<void()>& Read);

// A deletion's piece: few enough rows that its write transaction takes a small part of a
// launcher's wait for its row (10 s) even under Wine on a loaded machine.
inline constexpr int64_t DeleteSliceRows = 20000;

// Runs `Delete`, whose ?3 and ?4 the walk binds to each piece's first and last row id, over the
// whole table, oldest rows first, one write transaction per piece. After each piece the file is
// left to other programs for as long as the piece held it. Waits for another program's lock in
// steps like ReadPastLocks; false when `Cancel` was signalled first (the pieces done so far
// stay done), and other errors pass on.
bool DeleteInPieces(TTSQLiteConnection& Connection, HANDLE Cancel, TTStatement& Delete,
                    int64_t SliceRows = DeleteSliceRows);

}  // namespace Dirrow
