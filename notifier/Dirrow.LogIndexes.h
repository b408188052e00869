#pragma once
// An old log, written before the notifier indexed it, comes to have its indexes without ever
// holding the write lock for more than a small part of a launcher's row wait. Each index is made
// in place by one statement in a write transaction of its own, so that what is done stays in the
// file and the next start goes on from there; after each the file is left to the other programs
// at least as long as it was held. A statement that would hold the lock longer is interrupted and
// undone: a log too large to be indexed within that time is read as it is.
#include <windows.h>

#include <memory>
#include <string>

#include "Quorvel.Database.h"
#include "WorkerThread.h"

namespace Dirrow {

// How long one index's statement may hold the write lock; its commit may wait a little longer for
// the readers. A writer that waits with SQLite's busy handler, which retries every 100 ms, gets
// the lock within two seconds. Under Wine on two cores beside two busy programs, an index of a
// log of 200 configurations took 0.5-2.0 s on 100,000 rows, 2.0-4.3 s on 300,000 and 7-11 s on a
// million; on two idle cores 1.0-1.4 s on 300,000 and 3.7-6.2 s on a million.
inline constexpr int IndexHoldMs = 1500;
// The least pause after each write transaction: two of a busy handler's retries fall into it.
inline constexpr int IndexPauseMs = 250;

enum class TIndexStep {
  Done,       // LogEntry has all our indexes and nothing of a build is left
  More,       // an index was made; the next one follows after the pause
  Busy,       // another program holds the file, or the build was cancelled; tried again later
  LeftAlone,  // the file cannot take them now (read-only, full, too large to index in time)
};

struct TIndexFigures {
  // Each made an index or dropped what an earlier build left.
  int Transactions = 0;
  // The longest write transaction, from its lock to its commit, and the last one.
  double LongestWriteMs = 0;
  double LastWriteMs = 0;
};

// One index, in one write transaction of at most `HoldMs` (and its commit). A signalled `Cancel`
// interrupts it.
TIndexStep AddLogIndexesStep(TTSQLiteConnection& Connection, HANDLE Cancel = nullptr, TIndexFigures* Figures = nullptr,
                             int HoldMs = IndexHoldMs);

// Index after index until the log has them all, the file cannot take them, or `Cancel` is
// signalled (then at once: the statement running is interrupted and undone). True when all exist.
bool AddLogIndexes(TTSQLiteConnection& Connection, HANDLE Cancel = nullptr, TIndexFigures* Figures = nullptr);

// At least this much of a start with nothing to show goes to the build, counted from the end of
// the first read of the log: otherwise it would end at once. Three indexes within their bound and
// the pauses after them take at most 9 s; under Wine on two cores, 300,000 rows took 7.5 s.
inline constexpr DWORD IndexShareOfAStartMs = 12000;

// The build on a thread and a connection of its own, for as long as the program runs.
class TLogIndexBuild {
public:
  explicit TLogIndexBuild(const std::wstring& File);
  // The program's end, on the window's thread with no window shown any more. After a window the
  // user closed, the build stops at once; otherwise it first gets its share of the start or ends.
  void Finish(bool WindowClosed);

private:
  ULONGLONG FStarted;
  // Stops it within a statement's interruption when it goes.
  std::unique_ptr<TWorkerThread> FThread;
};

}  // namespace Dirrow
