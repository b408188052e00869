#pragma once
// The log database log.db3 and our thin data layer over the SQLite C API: a connection, its
// prepared statements and transactions, and the context that creates, inserts, selects and
// counts LogEntry rows. Values always travel as bound parameters; no statement is ever built
// from outside text.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel.Interfaces.Log.h"
#include "Quorvel.Interfaces.Settings.h"
#include "Quorvel.Model.LogEntry.h"
#include "Win32.h"

struct sqlite3;
struct sqlite3_stmt;

// A failure of the database engine: the file cannot be opened, a statement fails.
class EDatabaseError : public Exception {
public:
  EDatabaseError(int resultCode, const std::wstring& message);
  int ResultCode() const noexcept { return FResultCode; }

private:
  int FResultCode;
};

// The exact statement that creates the table; it changes nothing when the table exists.
inline const char* const LogEntryTableStatement =
    "CREATE TABLE IF NOT EXISTS LogEntry(ID INT NOT NULL,ParentId BIGINT NOT NULL,Identifier NVARCHAR(255) NOT "
    "NULL,EventId INT NOT NULL,StartTime DATETIME NOT NULL,EventData TEXT NOT NULL,ErrorCode BIGINT NOT "
    "NULL,VersionID INT NOT NULL,PRIMARY KEY (ID));";

// The notifier's indexes of LogEntry, by name and columns, and the rows they hold when not all.
struct TLogIndex {
  const char* Name;
  const char* Columns;
  const char* Where = nullptr;
};
inline constexpr TLogIndex LogEntryIndexes[] = {
    // By which the notifier finds an identifier's newest run and whether it has rows with a seek
    // each, whatever the size of the log.
    {"LogEntryIdentifier", "Identifier, EventId, StartTime"},
    // Through which the history window reads one page of an identifier's runs and one run's rows
    // without the rest of the log.
    {"LogEntryRun", "Identifier, ParentId, Id, StartTime"},
    // The rows that decide a run's mark (its script's start and end, a failure, a cancel), by run:
    // the mark is a few seeks however many other rows the run has. Only those rows, so that the
    // index stays small and a launcher's program-end rows cost nothing more.
    {"LogEntryRunEvent", "Identifier, ParentId, EventId, ErrorCode, StartTime", "EventId BETWEEN 3 AND 7"},
};

// A log that a notifier indexed before the last of them existed has the others only.
inline constexpr size_t LogIndexesOfOlderNotifiers = 2;

// The statement that makes `Index` on `Table`, or nothing when an index of its name exists.
std::string LogIndexStatement(const TLogIndex& Index, const std::string& Table);

// How long a connection waits for another program's lock before it gives up.
inline constexpr int DatabaseBusyTimeoutMs = 10000;

// One prepared statement. Parameters are numbered from 1, result columns from 0.
class TTStatement {
public:
  TTStatement(sqlite3* database, const char* sql);

  TTStatement& Bind(int index, int64_t value);
  TTStatement& Bind(int index, const std::wstring& value);
  // One step: true while it delivers a row, false when done; raises on an error.
  bool Step();
  // Steps to the end, for statements that deliver no rows.
  void Execute();
  // Back to before the first step, the parameters kept, to run again.
  void Reset();

  int64_t ColumnInt64(int column);
  std::wstring ColumnText(int column);

private:
  sqlite3* FDatabase;
  TUniqueStatement FStatement;
};

// An open database file. Opening creates a missing file; every connection waits up to
// DatabaseBusyTimeoutMs for a lock held by another program.
class TTSQLiteConnection {
public:
  explicit TTSQLiteConnection(const std::wstring& fileName);

  // A fixed statement without parameters.
  void Execute(const char* sql);
  TTStatement Prepare(const char* sql);
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int64_t Changes();
  bool InTransaction();
  // How long statements wait for another program's lock from now on.
  void SetBusyTimeout(int milliseconds);
  // The full path of the open file.
  std::wstring FileName();
  // From now on a statement ends with SQLITE_INTERRUPT as soon as `Stop` says so, which is asked
  // every `Steps` steps of the engine: a long read or write ends at once when its owner wants it
  // to. A write transaction whose statement ends so is rolled back.
  void StopStatementsWhen(std::function<bool()> Stop, int Steps = DefaultStopSteps);
  // A few milliseconds of the engine's work under Wine.
  static constexpr int DefaultStopSteps = 10000;

private:
  // Declared before the connection, so that it outlives it.
  std::unique_ptr<std::function<bool()>> FStop;
  TUniqueDatabase FDatabase;
};

// A write transaction taken at once (BEGIN IMMEDIATE), so that what it reads stays valid
// until it commits; rolled back unless committed. Inside a transaction that is already open
// it does nothing and leaves the outcome to that one. A read transaction (BEGIN DEFERRED) lets
// many reads see one state of the file and take its shared lock once, not once each; its end
// undoes nothing.
class TTTransaction {
public:
  enum TKind { tkWrite, tkRead };
  explicit TTTransaction(TTSQLiteConnection& connection, TKind kind = tkWrite);
  TTTransaction(const TTTransaction&) = delete;
  TTTransaction& operator=(const TTTransaction&) = delete;
  ~TTTransaction();
  void Commit();

private:
  TTSQLiteConnection& FConnection;
  bool FOwned;
};

// Creates, inserts, selects and counts LogEntry rows over one connection. It owns every row
// object it hands out until it is destroyed, and keeps one object per ID (identity map).
class TTContext {
public:
  explicit TTContext(TTSQLiteConnection& connection);

  // A new, empty row object; its ID is drawn when it is inserted.
  TLogEntry& CreateLogEntry();
  // Checks the row, then draws its ID (one above the largest row id) and inserts it in one
  // write transaction, so that two programs never draw the same ID.
  void Insert(TLogEntry& entry);
  // Every row, by ascending ID. A row already known by its ID updates that object.
  std::vector<TLogEntry*> SelectAll();
  int64_t CountByIdentifier(const std::wstring& identifier);

private:
  TTSQLiteConnection& FConnection;
  std::vector<std::unique_ptr<TLogEntry>> FObjects;
  std::map<int32_t, TLogEntry*> FIdentityMap;
};

// The log-database service: opens log.db3 in the log directory on first use.
class TTrysilDatabase : public ITrysilDatabase {
public:
  explicit TTrysilDatabase(std::shared_ptr<ISettings> Settings);
  TTContext* getContext() override;
  TTSQLiteConnection* getConnection() override;

private:
  std::wstring FDatabaseName;
  // Declared before the context, so that the context goes first.
  std::unique_ptr<TTSQLiteConnection> FConnection;
  std::unique_ptr<TTContext> FContext;
  std::shared_ptr<ISettings> FSettings;
};

// Creates a missing table together with its indexes, in one transaction. An existing table is
// left as it is: indexing years of rows would hold the write lock for longer than a launcher
// waits for its row (the notifier adds them to an old log in pieces).
void CreateLogTable(TTSQLiteConnection& Connection);

// The current local date and time, as StartTime stores it.
TDateTime LocalNow();

// The program's reference to the log-database service.
extern std::shared_ptr<ITrysilDatabase> GlobalDatabase;
// Resolves the service from the global container into GlobalDatabase.
void ResolveDatabase();
// Drops GlobalDatabase at program end, before the container goes.
void ReleaseDatabase();
