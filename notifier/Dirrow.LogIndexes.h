#pragma once
// An old log, written before the notifier indexed it, comes to have its indexes without ever
// holding the write lock for more than a small part of a launcher's row wait. SQLite builds an
// index in one statement only, which on years of rows takes minutes; so a log that cannot be
// indexed within one short piece is copied, in row order and in pieces, into a table of the same
// statement that is indexed as it fills (LogEntryIndexed), which then takes LogEntry's place in
// one short transaction; the old table's pages are freed in pieces afterwards. Every piece is a
// transaction of its own, so the progress stays in the file: the next start goes on from there,
// and a start that is killed leaves a valid file. Until the exchange everybody reads and writes
// LogEntry as before: two triggers carry its deletes (the history window's) and any insert below
// the copied rows over to the copy, and the rows that are added meanwhile are copied at the end.
#include <windows.h>

#include <memory>
#include <string>

#include "Quorvel.Database.h"
#include "WorkerThread.h"

namespace Dirrow {

// How long one piece works inside its write transaction; the commit and a reader's end may add
// to it. A launcher's row waits ten seconds for the lock. A piece first pays for the index pages
// it touches, one for each configuration and kind of row, and only then copies rows fast: under
// Wine, on a log of 200,000 rows and 200 configurations, pieces of 300 ms copied about 1,700
// rows a second, pieces of a second about 18,000.
inline constexpr int IndexPieceMs = 1000;
// The pause after each piece, in which launchers and readers get the file: a launcher waiting
// for its row tries again every few tens of milliseconds.
inline constexpr int IndexPauseMs = 60;

enum class TIndexStep {
  Done,       // LogEntry has all our indexes and nothing of the build is left
  More,       // a piece was done; the next one follows after the pause
  Busy,       // another program holds the file; tried again after the pause
  LeftAlone,  // the file cannot take them now (read-only, full, a shape of our own it does not have)
};

struct TIndexFigures {
  int Pieces = 0;
  // The longest write transaction, from its lock to its commit.
  double LongestWriteMs = 0;
};

// One piece of the way, in one write transaction.
TIndexStep AddLogIndexesStep(TTSQLiteConnection& Connection, TIndexFigures* Figures = nullptr,
                             int PieceMs = IndexPieceMs);

// Piece after piece until the log has its indexes, the file cannot take them, or `Cancel` is
// signalled (then within one piece). True when all exist.
bool AddLogIndexes(TTSQLiteConnection& Connection, HANDLE Cancel = nullptr, TIndexFigures* Figures = nullptr);

// At least this much of every start goes to the build, counted from the end of the first read of
// the log, also of a start that has nothing to show and would end at once: otherwise an old log
// would take many starts to come to its indexes. The first seconds of it are shared with the
// making of the tiles: on a million rows and 200 configurations under Wine, 10 s took 29 starts,
// 20 s 11.
inline constexpr DWORD IndexShareOfAStartMs = 20000;

// The build on a thread and a connection of its own, for as long as the program runs.
class TLogIndexBuild {
public:
  explicit TLogIndexBuild(const std::wstring& File);
  // The program's end: waits until the build has had its share of the start or is done, then
  // stops it within a piece. On the window's thread, with no window shown any more.
  void Finish();

private:
  ULONGLONG FStarted;
  // Stops it within a piece when it goes.
  std::unique_ptr<TWorkerThread> FThread;
};

}  // namespace Dirrow
