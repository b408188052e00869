#include "Dirrow.LogIndexes.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Dirrow.LogIndexText.h"
#include "TextConv.h"

namespace Dirrow {

namespace {

using TClock = std::chrono::steady_clock;

// The copy that becomes LogEntry, and the old table once it has been put aside.
const std::string Copy = "LogEntryIndexed";
const std::string Old = "LogEntryUnindexed";
const std::string DeleteTrigger = "LogEntryIndexedDelete";
const std::string InsertTrigger = "LogEntryIndexedInsert";

// How long a piece waits for another program's transaction to end, and its commit for a reader's.
constexpr int IndexLockWaitMs = 500;
// How often a commit waits IndexLockWaitMs for the readers to leave.
constexpr int CommitTries = 4;
// A log of no more rows is indexed in place, within a piece.
constexpr int64_t InPlaceRows = 20000;
// Rows per statement; a piece ends with the first statement that ends past its time.
constexpr int64_t CopyRows = 500;
constexpr int64_t FreeRows = 2000;
// The copy and its indexes take about as much again as the log: without that much room left on
// the disk the build waits, rather than fill the disk that the launchers write their rows to.
constexpr double RoomFactor = 1.0;
// While it builds: what a piece leaves dirty and the index pages it goes on from must stay in
// memory. With 32 MB, a log of a million rows was copied at half the speed.
constexpr int BuildCacheKb = 65536;
// How long the build's thread may take to stop: one piece and its commit.
constexpr DWORD IndexStopMs = 5000;

constexpr auto Indexes = static_cast<int64_t>(std::size(LogEntryIndexes));

// The names of the first `Count` of our indexes, quoted and separated by commas.
std::string IndexNames(size_t Count = std::size(LogEntryIndexes)) {
  std::string names;
  for (size_t i = 0; i < Count; ++i) names += (names.empty() ? "'" : ",'") + std::string(LogEntryIndexes[i].Name) + "'";
  return names;
}

struct TSchema {
  bool HasLog = false;
  int64_t LogIndexes = 0;    // of ours on LogEntry
  int64_t NamedIndexes = 0;  // of our names on any table
  bool HasCopy = false;
  int64_t Triggers = 0;
  bool HasOld = false;
};

TSchema ReadSchema(TTSQLiteConnection& Connection) {
  const std::string names = IndexNames();
  const std::string table = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ";
  auto select = Connection.Prepare(
      ("SELECT EXISTS(" + table +
       "'LogEntry' COLLATE NOCASE), "
       "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'LogEntry' COLLATE NOCASE AND "
       "name COLLATE NOCASE IN (" +
       names +
       ")), "
       "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name COLLATE NOCASE IN (" +
       names +
       ")), "
       "EXISTS(" +
       table + "'" + Copy +
       "' COLLATE NOCASE), "
       "(SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name COLLATE NOCASE IN ('" +
       DeleteTrigger + "','" + InsertTrigger +
       "')), "
       "EXISTS(" +
       table + "'" + Old + "' COLLATE NOCASE);")
          .c_str());
  select.Step();
  return {select.ColumnInt64(0) != 0, select.ColumnInt64(1), select.ColumnInt64(2),
          select.ColumnInt64(3) != 0, select.ColumnInt64(4), select.ColumnInt64(5) != 0};
}

std::vector<std::string> LogColumns(TTSQLiteConnection& Connection) {
  std::vector<std::string> columns;
  auto info = Connection.Prepare("PRAGMA table_info(\"LogEntry\");");
  while (info.Step()) columns.push_back(WideToUtf8(info.ColumnText(1)));
  return columns;
}

int64_t Single(TTSQLiteConnection& Connection, const std::string& sql) {
  auto select = Connection.Prepare(sql.c_str());
  return select.Step() ? select.ColumnInt64(0) : 0;
}

// Whether LogEntry's rows are few enough to be indexed within a piece.
bool FitsInAPiece(TTSQLiteConnection& Connection) {
  return Single(Connection, "SELECT IFNULL(MAX(rowid) - MIN(rowid) + 1, 0) FROM LogEntry;") <= InPlaceRows;
}

// A log that an older notifier indexed has the indexes it knew; the newer ones are added in
// place when that fits in a piece. A larger log is read as it is (a copy cannot take them: index
// names are the file's, not the table's). Any other part of them none of our programs leaves.
bool OlderNotifiersIndexes(TTSQLiteConnection& Connection, const TSchema& Schema) {
  return Schema.LogIndexes == static_cast<int64_t>(LogIndexesOfOlderNotifiers) &&
         Schema.NamedIndexes == Schema.LogIndexes && !Schema.HasCopy && !Schema.HasOld &&
         Single(Connection,
                "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'LogEntry' COLLATE NOCASE AND "
                "name COLLATE NOCASE IN (" +
                    IndexNames(LogIndexesOfOlderNotifiers) + ");") == Schema.LogIndexes &&
         FitsInAPiece(Connection);
}

// Whether the disk keeps room for the copy beside the launchers' rows.
bool RoomForCopy(TTSQLiteConnection& Connection) {
  const std::wstring file = Connection.FileName();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ULARGE_INTEGER available{};
  const std::wstring folder = file.substr(0, file.find_last_of(L"\\/") + 1);
  if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) ||
      !::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
    return false;
  const double size = static_cast<double>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return static_cast<double>(available.QuadPart) >= RoomFactor * size;
}

// Without the copy they would make every delete and insert of LogEntry fail.
void DropTriggers(TTSQLiteConnection& Connection) {
  Connection.Execute(
      ("DROP TRIGGER IF EXISTS " + DeleteTrigger + "; DROP TRIGGER IF EXISTS " + InsertTrigger + ";").c_str());
}

// The copy, with our indexes under their own names (LogEntry has none of them), and the triggers
// that keep it equal to LogEntry in the rows copied so far.
TIndexStep MakeCopy(TTSQLiteConnection& Connection) {
  auto statement =
      Connection.Prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'LogEntry' COLLATE NOCASE;");
  if (!statement.Step()) return TIndexStep::LeftAlone;
  const auto copy = RenamedTableStatement(WideToUtf8(statement.ColumnText(0)), Copy);
  const std::vector<std::string> columns = LogColumns(Connection);
  if (!copy || columns.empty()) return TIndexStep::LeftAlone;
  Connection.Execute(copy->c_str());
  for (const TLogIndex& index : LogEntryIndexes) Connection.Execute(LogIndexStatement(index, Copy).c_str());
  Connection.Execute(("CREATE TRIGGER " + DeleteTrigger + " AFTER DELETE ON LogEntry BEGIN DELETE FROM " + Copy +
                      " WHERE rowid = OLD.rowid; END;")
                         .c_str());
  // Rows get a row id above all others, so this fires only for a row that a foreign writer put
  // among the rows already copied.
  Connection.Execute(("CREATE TRIGGER " + InsertTrigger + " AFTER INSERT ON LogEntry WHEN NEW.rowid <= (SELECT " +
                      "MAX(rowid) FROM " + Copy + ") BEGIN INSERT INTO " + Copy + "(rowid," + ColumnList(columns) +
                      ") VALUES(NEW.rowid," + ColumnList(columns, "NEW.") + "); END;")
                         .c_str());
  return TIndexStep::More;
}

// The copy is of no use (LogEntry got its indexes otherwise, or lost a trigger): put aside and
// freed like the old table.
void PutCopyAside(TTSQLiteConnection& Connection) {
  DropTriggers(Connection);
  Connection.Execute(("ALTER TABLE " + Copy + " RENAME TO " + Old + ";").c_str());
}

// Copies rows in row-id order until the piece's time is over. The rows above the highest copied
// row id are those not copied yet: deletes below it reach the copy through the trigger, and new
// rows get higher row ids. With the last row copied, the copy takes LogEntry's place.
TIndexStep CopyPiece(TTSQLiteConnection& Connection, TClock::time_point End) {
  if (!RoomForCopy(Connection)) return TIndexStep::LeftAlone;
  const std::string columns = ColumnList(LogColumns(Connection));
  // OR FAIL: a row that broke a constraint fails the whole piece anyway, so SQLite need not keep a
  // statement journal to undo one statement alone; with it, each statement after the first wrote
  // every page it touched again.
  const std::string into =
      "INSERT OR FAIL INTO " + Copy + "(rowid," + columns + ") SELECT rowid," + columns + " FROM LogEntry ";
  auto first = Connection.Prepare((into + "ORDER BY rowid LIMIT ?1;").c_str());
  auto next = Connection.Prepare((into + "WHERE rowid > ?2 ORDER BY rowid LIMIT ?1;").c_str());
  auto highest = Connection.Prepare(("SELECT MAX(rowid) IS NULL, MAX(rowid) FROM " + Copy + ";").c_str());
  for (;;) {
    highest.Step();
    const bool empty = highest.ColumnInt64(0) != 0;
    const int64_t mark = highest.ColumnInt64(1);
    highest.Reset();
    TTStatement& copy = empty ? first : next;
    copy.Bind(1, CopyRows);
    if (!empty) copy.Bind(2, mark);
    copy.Execute();
    copy.Reset();
    if (Connection.Changes() < CopyRows) break;
    if (TClock::now() >= End) return TIndexStep::More;
  }
  // Without the triggers first: they would follow the old table and reach the new LogEntry.
  DropTriggers(Connection);
  Connection.Execute(
      ("ALTER TABLE LogEntry RENAME TO " + Old + "; ALTER TABLE " + Copy + " RENAME TO LogEntry;").c_str());
  return TIndexStep::More;
}

// Deletes the put-aside table's rows in row-id order until the piece's time is over; drops it once
// few are left.
TIndexStep FreePiece(TTSQLiteConnection& Connection, TClock::time_point End) {
  auto bound = Connection.Prepare(("SELECT rowid FROM " + Old + " ORDER BY rowid LIMIT 1 OFFSET ?1;").c_str());
  auto erase = Connection.Prepare(("DELETE FROM " + Old + " WHERE rowid <= ?1;").c_str());
  for (;;) {
    bound.Bind(1, FreeRows - 1);
    if (!bound.Step()) break;
    const int64_t last = bound.ColumnInt64(0);
    bound.Reset();
    erase.Bind(1, last).Execute();
    erase.Reset();
    if (TClock::now() >= End) return TIndexStep::More;
  }
  bound.Reset();
  Connection.Execute(("DROP TABLE " + Old + ";").c_str());
  return TIndexStep::More;
}

// Waits `Ms`; true, and at once, when `Cancel` is signalled.
bool CancelledWithin(HANDLE Cancel, int Ms) {
  if (!Cancel) {
    ::Sleep(static_cast<DWORD>(Ms));
    return false;
  }
  return ::WaitForSingleObject(Cancel, static_cast<DWORD>(Ms)) == WAIT_OBJECT_0;
}

}  // namespace

TIndexStep AddLogIndexesStep(TTSQLiteConnection& Connection, TIndexFigures* Figures, int PieceMs) {
  try {
    // Without the write lock first: an indexed log, every start's case, costs no other program
    // a wait.
    if (const TSchema schema = ReadSchema(Connection); !schema.HasLog) {
      return TIndexStep::Done;
    } else if (!schema.HasCopy && !schema.HasOld && schema.Triggers == 0 && schema.LogIndexes > 0) {
      if (schema.LogIndexes == Indexes) return TIndexStep::Done;
      if (!OlderNotifiersIndexes(Connection, schema)) return TIndexStep::LeftAlone;
    }
    TTTransaction transaction(Connection);
    const auto locked = TClock::now();
    const auto end = locked + std::chrono::milliseconds(PieceMs);
    // Again under the lock: another notifier may have taken a step meanwhile.
    const TSchema schema = ReadSchema(Connection);
    TIndexStep step = TIndexStep::More;
    if (!schema.HasCopy && schema.Triggers > 0) DropTriggers(Connection);
    if (!schema.HasLog) {
      return TIndexStep::Done;
    } else if (schema.HasOld) {
      step = FreePiece(Connection, end);
    } else if (schema.LogIndexes == Indexes) {
      if (!schema.HasCopy) return TIndexStep::Done;
      PutCopyAside(Connection);
    } else if (schema.LogIndexes > 0) {
      if (!OlderNotifiersIndexes(Connection, schema)) return TIndexStep::LeftAlone;
      for (const TLogIndex& index : LogEntryIndexes) Connection.Execute(LogIndexStatement(index, "LogEntry").c_str());
    } else if (schema.HasCopy) {
      if (schema.Triggers == 2)
        step = CopyPiece(Connection, end);
      else
        PutCopyAside(Connection);
    } else if (schema.NamedIndexes > 0) {
      // Another table holds one of the names.
      return TIndexStep::LeftAlone;
    } else if (FitsInAPiece(Connection)) {
      for (const TLogIndex& index : LogEntryIndexes) Connection.Execute(LogIndexStatement(index, "LogEntry").c_str());
    } else if (RoomForCopy(Connection)) {
      step = MakeCopy(Connection);
    } else {
      return TIndexStep::LeftAlone;
    }
    if (step == TIndexStep::LeftAlone) return step;
    // A reader's slice ends soon: waiting for it keeps the piece's work, giving up would undo it,
    // and under a reader after reader (the reload's read of the log) no piece would ever count.
    for (int attempt = 1;; ++attempt) {
      try {
        transaction.Commit();
        break;
      } catch (const EDatabaseError& error) {
        if ((error.ResultCode() & 0xFF) != SQLITE_BUSY || attempt == CommitTries) throw;
      }
    }
    if (Figures) {
      ++Figures->Pieces;
      Figures->LongestWriteMs =
          std::max(Figures->LongestWriteMs, std::chrono::duration<double, std::milli>(TClock::now() - locked).count());
    }
    return step;
  } catch (const EDatabaseError& error) {
    // The piece is undone. A lock is waited out; read-only, full or damaged, the log is read as
    // it is.
    return (error.ResultCode() & 0xFF) == SQLITE_BUSY ? TIndexStep::Busy : TIndexStep::LeftAlone;
  }
}

bool AddLogIndexes(TTSQLiteConnection& Connection, HANDLE Cancel, TIndexFigures* Figures) {
  Connection.SetBusyTimeout(IndexLockWaitMs);
  // The index pages that the copy grows at stay in memory from piece to piece, instead of being
  // read and written again by each.
  const int64_t cacheSize = Single(Connection, "PRAGMA cache_size;");
  Connection.Execute(("PRAGMA cache_size = " + std::to_string(-BuildCacheKb) + ";").c_str());
  // What a statement may have to undo stays in memory instead of a temporary file: under Wine every
  // write to a file costs a call to its server, and a piece made tens of thousands of them.
  const int64_t tempStore = Single(Connection, "PRAGMA temp_store;");
  Connection.Execute("PRAGMA temp_store = MEMORY;");
  TIndexStep step = TIndexStep::More;
  while (!CancelRequested(Cancel)) {
    step = AddLogIndexesStep(Connection, Figures);
    if ((step != TIndexStep::More && step != TIndexStep::Busy) || CancelledWithin(Cancel, IndexPauseMs)) break;
  }
  Connection.Execute(("PRAGMA cache_size = " + std::to_string(cacheSize) + ";").c_str());
  Connection.Execute(("PRAGMA temp_store = " + std::to_string(tempStore) + ";").c_str());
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

void TLogIndexBuild::Finish() {
  if (!FThread) return;
  const ULONGLONG ran = ::GetTickCount64() - FStarted;
  if (ran < IndexShareOfAStartMs) FThread->WaitFor(static_cast<DWORD>(IndexShareOfAStartMs - ran));
  FThread.reset();
}

}  // namespace Dirrow
