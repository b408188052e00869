#include "Dirrow.LogIndexes.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "TextConv.h"

namespace Dirrow {

namespace {

using TClock = std::chrono::steady_clock;

// What earlier notifiers left of a build that copied LogEntry into an indexed table: the copy,
// which carries our index names, its triggers on LogEntry, and the old table it replaced.
const char* const EarlierBuildObjects =
    "'LogEntryIndexed','LogEntryUnindexed','LogEntryIndexedDelete','LogEntryIndexedInsert'";
const char* const DropEarlierBuild =
    "DROP TRIGGER IF EXISTS LogEntryIndexedDelete; DROP TRIGGER IF EXISTS LogEntryIndexedInsert; DROP TABLE IF EXISTS "
    "LogEntryIndexed; DROP TABLE IF EXISTS LogEntryUnindexed;";

// How long a transaction waits for another program's to end.
constexpr int IndexLockWaitMs = 500;
// How long a commit waits for the readers to leave; afterwards the index is undone and made again
// after the pause.
constexpr int CommitWaitMs = 300;
// The room all our indexes take, as a share of the file without them: 300,000 rows of 200
// configurations grew a file of 19.9 MB to 51.8 MB, a million rows one of 66.6 MB to 173.5 MB.
// Without the room for those still missing the build waits, rather than fill the disk that the
// launchers write their rows to.
constexpr double RoomFactor = 1.7;
// How long the build's thread may take to stop: an interrupted statement is undone at once.
constexpr DWORD IndexStopMs = 3000;

constexpr auto Indexes = static_cast<int64_t>(std::size(LogEntryIndexes));

// The names of our indexes, quoted and separated by commas.
std::string IndexNames() {
  std::string names;
  for (const TLogIndex& index : LogEntryIndexes) names += (names.empty() ? "'" : ",'") + std::string(index.Name) + "'";
  return names;
}

struct TSchema {
  bool HasLog = false;
  int64_t LogIndexes = 0;    // of ours on LogEntry
  int64_t NamedIndexes = 0;  // of our names on any table
  bool EarlierBuild = false;
};

TSchema ReadSchema(TTSQLiteConnection& Connection) {
  const std::string names = IndexNames();
  auto select = Connection.Prepare(
      ("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'LogEntry' COLLATE NOCASE), "
       "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'LogEntry' COLLATE NOCASE AND "
       "name COLLATE NOCASE IN (" +
       names +
       ")), "
       "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name COLLATE NOCASE IN (" +
       names +
       ")), "
       "EXISTS(SELECT 1 FROM sqlite_master WHERE type IN ('table', 'trigger') AND name COLLATE NOCASE IN (" +
       EarlierBuildObjects + "));")
          .c_str());
  select.Step();
  return {select.ColumnInt64(0) != 0, select.ColumnInt64(1), select.ColumnInt64(2), select.ColumnInt64(3) != 0};
}

// What is to be done, as far as the schema tells.
std::optional<TIndexStep> Settled(const TSchema& Schema) {
  if (!Schema.HasLog) return TIndexStep::Done;
  if (Schema.EarlierBuild) return std::nullopt;
  // Another table holds one of the names.
  if (Schema.NamedIndexes > Schema.LogIndexes) return TIndexStep::LeftAlone;
  if (Schema.LogIndexes == Indexes) return TIndexStep::Done;
  return std::nullopt;
}

const TLogIndex* MissingIndex(TTSQLiteConnection& Connection) {
  auto exists = Connection.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1 COLLATE NOCASE;");
  for (const TLogIndex& index : LogEntryIndexes) {
    exists.Bind(1, Utf8ToWide(index.Name));
    const bool found = exists.Step();
    exists.Reset();
    if (!found) return &index;
  }
  return nullptr;
}

// Whether the disk keeps room for the indexes still missing beside the launchers' rows.
bool RoomForIndexes(TTSQLiteConnection& Connection, int64_t Missing) {
  const std::wstring file = Connection.FileName();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ULARGE_INTEGER available{};
  const std::wstring folder = file.substr(0, file.find_last_of(L"\\/") + 1);
  if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) ||
      !::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
    return false;
  const double size = static_cast<double>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return static_cast<double>(available.QuadPart) >=
         RoomFactor * size * static_cast<double>(Missing) / static_cast<double>(Indexes);
}

// Waits `Ms`; true, and at once, when `Cancel` is signalled.
bool CancelledWithin(HANDLE Cancel, int Ms) {
  if (!Cancel) {
    ::Sleep(static_cast<DWORD>(Ms));
    return false;
  }
  return ::WaitForSingleObject(Cancel, static_cast<DWORD>(Ms)) == WAIT_OBJECT_0;
}

// The statements of the connection are interrupted from the lock on until it goes: not its
// commit, which keeps what was made.
class TInterruptAfter {
public:
  TInterruptAfter(TTSQLiteConnection& Connection, HANDLE Cancel, TClock::time_point End) : FConnection(Connection) {
    FConnection.StopStatementsWhen([Cancel, End] { return CancelRequested(Cancel) || TClock::now() >= End; });
  }
  TInterruptAfter(const TInterruptAfter&) = delete;
  TInterruptAfter& operator=(const TInterruptAfter&) = delete;
  ~TInterruptAfter() {
    FConnection.StopStatementsWhen([] { return false; });
  }

private:
  TTSQLiteConnection& FConnection;
};

}  // namespace

TIndexStep AddLogIndexesStep(TTSQLiteConnection& Connection, HANDLE Cancel, TIndexFigures* Figures, int HoldMs) {
  try {
    // Without the write lock first: an indexed log, every start's case, costs no other program
    // a wait.
    if (const auto settled = Settled(ReadSchema(Connection))) return *settled;
    TTTransaction transaction(Connection);
    const auto locked = TClock::now();
    {
      const TInterruptAfter interrupt(Connection, Cancel, locked + std::chrono::milliseconds(HoldMs));
      // Again under the lock: another notifier may have taken a step meanwhile.
      const TSchema schema = ReadSchema(Connection);
      if (const auto settled = Settled(schema)) return *settled;
      if (schema.EarlierBuild) {
        Connection.Execute(DropEarlierBuild);
      } else {
        const TLogIndex* index = MissingIndex(Connection);
        if (!index) return TIndexStep::Done;
        if (!RoomForIndexes(Connection, Indexes - schema.LogIndexes)) return TIndexStep::LeftAlone;
        Connection.Execute(LogIndexStatement(*index, "LogEntry").c_str());
      }
    }
    // A reader's slice ends soon; a reader after reader would keep the lock held, so the wait is
    // bounded and the index made again later.
    Connection.SetBusyTimeout(CommitWaitMs);
    try {
      transaction.Commit();
    } catch (const EDatabaseError&) {
      Connection.SetBusyTimeout(IndexLockWaitMs);
      throw;
    }
    Connection.SetBusyTimeout(IndexLockWaitMs);
    const double held = std::chrono::duration<double, std::milli>(TClock::now() - locked).count();
    if (Figures) {
      ++Figures->Transactions;
      Figures->LastWriteMs = held;
      Figures->LongestWriteMs = std::max(Figures->LongestWriteMs, held);
    }
    return TIndexStep::More;
  } catch (const EDatabaseError& error) {
    // Undone. A lock is waited out and a cancel ends the build; a statement that took too long,
    // a read-only, full or damaged file: the log is read as it is.
    const int code = error.ResultCode() & 0xFF;
    return code == SQLITE_BUSY || (code == SQLITE_INTERRUPT && CancelRequested(Cancel)) ? TIndexStep::Busy
                                                                                        : TIndexStep::LeftAlone;
  }
}

bool AddLogIndexes(TTSQLiteConnection& Connection, HANDLE Cancel, TIndexFigures* Figures) {
  Connection.SetBusyTimeout(IndexLockWaitMs);
  TIndexFigures own;
  TIndexFigures& figures = Figures ? *Figures : own;
  TIndexStep step = TIndexStep::More;
  while (!CancelRequested(Cancel)) {
    figures.LastWriteMs = 0;
    step = AddLogIndexesStep(Connection, Cancel, &figures);
    // At least as long as the lock was held, so that the others get at least half of the file.
    const int pause = std::max(IndexPauseMs, static_cast<int>(figures.LastWriteMs));
    if ((step != TIndexStep::More && step != TIndexStep::Busy) || CancelledWithin(Cancel, pause)) break;
  }
  Connection.SetBusyTimeout(DatabaseBusyTimeoutMs);
  return step == TIndexStep::Done;
}

TLogIndexBuild::TLogIndexBuild(const std::wstring& File)
    : FStarted(::GetTickCount64()),
      FThread(std::make_unique<TWorkerThread>(
          L"Dirrow.LogIndexes",
          [File](HANDLE Cancel) {
            try {
              TTSQLiteConnection connection(File);
              AddLogIndexes(connection, Cancel);
            } catch (const EDatabaseError&) {
              // A file that cannot be opened is read as it is, or told about by the reload.
            }
          },
          IndexStopMs)) {}

void TLogIndexBuild::Finish(bool WindowClosed) {
  if (!FThread) return;
  const ULONGLONG ran = ::GetTickCount64() - FStarted;
  if (!WindowClosed && ran < IndexShareOfAStartMs) FThread->WaitFor(static_cast<DWORD>(IndexShareOfAStartMs - ran));
  FThread.reset();
}

}  // namespace Dirrow
