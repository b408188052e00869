/*
 * Implements the log store over the SQLite C API: it turns failures into readable errors, wraps
 * statements, connections and transactions, maps LogEntry rows to objects, and opens the service
 * lazily. TTrysilDatabase opens its connection on the first getConnection and creates the LogEntry
 * table and indexes when they are missing, then builds one TTContext over that connection. Failing
 * results passed through Check or RaiseDatabaseError become an EDatabaseError that carries the
 * result code and SQLite's message. Insert draws the next ID and writes the row inside one write
 * transaction. SelectAll fills objects through an identity map, so each ID has a single TLogEntry.
 */
#include "Quorvel.Database.h"

#include <sqlite3.h>

#include <climits>

#include "Container.h"
#include "Format.h"
#include "GnuGetText.h"
#include "TextConv.h"

// Empty until ResolveDatabase fills it and again after ReleaseDatabase.
std::shared_ptr<ITrysilDatabase> GlobalDatabase;

namespace {

// SQLite's text, and for a file that cannot be opened, read or written the system's reason too
// ("unable to open database file" alone does not say that another program holds the file).
std::wstring DatabaseErrorText(sqlite3* database, int resultCode) {
  // Without a handle there is no connection message, so only the generic text for the code is
  // available.
  std::wstring text = Utf8ToWide(database ? sqlite3_errmsg(database) : sqlite3_errstr(resultCode));
  // An extended code keeps the primary code in its low byte, e.g. SQLITE_IOERR_READ (266) & 0xFF
  // gives SQLITE_IOERR (10).
  const int primary = resultCode & 0xFF;
  if (database && (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_FULL))
    if (const auto code = static_cast<uint32_t>(sqlite3_system_errno(database)); code != 0)
      text += L": " + SystemErrorMessageWithCode(code);
  return text;
}

// The system's reason why a file cannot be created there; 0 when it can (the trial file is
// gone again) or is there already.
DWORD CreationFailure(const std::wstring& fileName) {
  // Shared with no one and deleted on close: nothing else ever sees the trial file.
  const TUniqueKernelHandle trial(::CreateFileW(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  // The error is read before anything else can overwrite it. On success the handle closes here,
  // and the delete-on-close flag removes the file.
  return trial ? 0 : ::GetLastError();
}

// Why a file cannot be opened. Where SQLite's account misleads it is found out here: for a
// folder of the file's name it gives no reason at all, and for a file it may not create it
// reports the read-only try that follows ("File not found").
std::wstring OpenFailureText(sqlite3* database, int resultCode, const std::wstring& fileName) {
  // Only a failed open is diagnosed further; every other code keeps SQLite's own text.
  if ((resultCode & 0xFF) == SQLITE_CANTOPEN) {
    const DWORD attributes = ::GetFileAttributesW(fileName.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return Tr(L"it is a folder, not a file");
    // Only when the folder is there: a missing folder is told rightly by SQLite.
    if (attributes == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_FILE_NOT_FOUND)
      if (const DWORD code = CreationFailure(fileName); code != 0 && code != ERROR_FILE_EXISTS)
        return Format(Tr(L"the file cannot be created in its folder: %s"), {SystemErrorMessageWithCode(code)});
  }
  return DatabaseErrorText(database, resultCode);
}

// Being noreturn lets Step end after its last branch without returning a value.
[[noreturn]] void RaiseDatabaseError(sqlite3* database, int resultCode) {
  throw EDatabaseError(resultCode, DatabaseErrorText(database, resultCode));
}

// Any code but SQLITE_OK raises, SQLITE_ROW and SQLITE_DONE included, so this is used only for
// calls that report success as SQLITE_OK.
void Check(sqlite3* database, int resultCode) {
  if (resultCode != SQLITE_OK) RaiseDatabaseError(database, resultCode);
}

// The column order matches the indexes SelectAll reads: 0 is ID and 7 is VersionID.
const char* const SelectColumns =
    "SELECT ID,ParentId,Identifier,EventId,StartTime,EventData,ErrorCode,VersionID FROM LogEntry ORDER BY ID";

}  // namespace

EDatabaseError::EDatabaseError(int resultCode, const std::wstring& message)
    : Exception(Format(Tr(L"Log database error: %s (%d)"), {message, resultCode})), FResultCode(resultCode) {}

TTStatement::TTStatement(sqlite3* database, const char* sql) : FDatabase(database) {
  sqlite3_stmt* statement = nullptr;
  const int result = sqlite3_prepare_v2(database, sql, -1, &statement, nullptr);
  // Ownership is taken before Check may throw, so FStatement's destructor releases any handle even
  // when the constructor fails.
  FStatement.reset(statement);
  Check(database, result);
}

TTStatement& TTStatement::Bind(int index, int64_t value) {
  Check(FDatabase, sqlite3_bind_int64(FStatement.get(), index, value));
  return *this;
}

TTStatement& TTStatement::Bind(int index, const std::wstring& value) {
  const std::string text = WideToUtf8(value);
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `text` is destroyed when
  // Bind returns.
  Check(FDatabase,
        sqlite3_bind_text(FStatement.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
  return *this;
}

bool TTStatement::Step() {
  const int result = sqlite3_step(FStatement.get());
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  // Any other code raises, for example a lock still busy after the timeout or SQLITE_INTERRUPT
  // from the stop handler.
  RaiseDatabaseError(FDatabase, result);
}

void TTStatement::Execute() {
  while (Step()) {
  }
}

void TTStatement::Reset() { sqlite3_reset(FStatement.get()); }

int64_t TTStatement::ColumnInt64(int column) { return sqlite3_column_int64(FStatement.get(), column); }

std::wstring TTStatement::ColumnText(int column) {
  // The text is fetched before the byte count, so the count is the length of the UTF-8 form. A
  // null pointer means SQL NULL and gives an empty string.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement.get(), column));
  return text ? Utf8ToWide(std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(FStatement.get(), column))))
              : std::wstring();
}

TTSQLiteConnection::TTSQLiteConnection(const std::wstring& fileName) {
  sqlite3* database = nullptr;
  const int result =
      sqlite3_open_v2(WideToUtf8(fileName).c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite may return a handle even when the open fails. Owning it at once closes it on the throw
  // below and lets OpenFailureText read its message.
  FDatabase.reset(database);
  if (result != SQLITE_OK) {
    const std::wstring reason = OpenFailureText(database, result, fileName);
    throw EDatabaseError(result, Format(Tr(L"Cannot open \"%s\": %s"), {fileName, reason}));
  }
  // From here on errors carry extended codes, which DatabaseErrorText masks down to the primary
  // code.
  sqlite3_extended_result_codes(database, 1);
  SetBusyTimeout(DatabaseBusyTimeoutMs);
  // Other programs use the same file: release the file locks after every transaction.
  Execute("PRAGMA locking_mode=NORMAL;");
}

void TTSQLiteConnection::Execute(const char* sql) {
  Check(FDatabase.get(), sqlite3_exec(FDatabase.get(), sql, nullptr, nullptr, nullptr));
}

TTStatement TTSQLiteConnection::Prepare(const char* sql) { return TTStatement(FDatabase.get(), sql); }

int64_t TTSQLiteConnection::Changes() { return sqlite3_changes64(FDatabase.get()); }

void TTSQLiteConnection::SetBusyTimeout(int milliseconds) {
  Check(FDatabase.get(), sqlite3_busy_timeout(FDatabase.get(), milliseconds));
}

void TTSQLiteConnection::StopStatementsWhen(std::function<bool()> Stop, int Steps) {
  // Keeping the function on the heap gives SQLite a stable pointer. The lambda captures nothing,
  // so it converts to the C callback, and a nonzero return interrupts the statement.
  FStop = std::make_unique<std::function<bool()>>(std::move(Stop));
  sqlite3_progress_handler(
      FDatabase.get(), Steps, [](void* stop) { return (*static_cast<std::function<bool()>*>(stop))() ? 1 : 0; },
      FStop.get());
}

std::wstring TTSQLiteConnection::FileName() {
  const char* name = sqlite3_db_filename(FDatabase.get(), "main");
  return name ? Utf8ToWide(name) : std::wstring();
}

// Autocommit is off exactly while a BEGIN is open on this connection.
bool TTSQLiteConnection::InTransaction() { return sqlite3_get_autocommit(FDatabase.get()) == 0; }

TTTransaction::TTTransaction(TTSQLiteConnection& connection, TKind kind)
    : FConnection(connection), FOwned(!connection.InTransaction()) {
  if (FOwned) FConnection.Execute(kind == tkWrite ? "BEGIN IMMEDIATE;" : "BEGIN DEFERRED;");
}

TTTransaction::~TTTransaction() {
  if (!FOwned) return;
  try {
    // This runs only when the transaction was not committed, because Commit clears FOwned.
    FConnection.Execute("ROLLBACK;");
  } catch (const EDatabaseError&) {
    // SQLite may have rolled back on its own already (a full disk); nothing is left to undo.
  }
}

void TTTransaction::Commit() {
  if (!FOwned) return;
  FConnection.Execute("COMMIT;");
  // FOwned is cleared only after COMMIT succeeds; if COMMIT throws, the destructor still rolls
  // back.
  FOwned = false;
}

TTContext::TTContext(TTSQLiteConnection& connection) : FConnection(connection) {}

TLogEntry& TTContext::CreateLogEntry() {
  // Each object has its own allocation, so references stay valid while the vector grows.
  FObjects.push_back(std::make_unique<TLogEntry>());
  return *FObjects.back();
}

void TTContext::Insert(TLogEntry& entry) {
  entry.Validate();
  // Reading the maximum and inserting happen under one write lock, e.g. rows 1 to 41 give ID 42 to
  // exactly one writer.
  TTTransaction transaction(FConnection);
  // On an empty table IFNULL turns the missing maximum into 0, so the first ID is 1.
  auto next = FConnection.Prepare("SELECT IFNULL(MAX(ROWID), 0) + 1 FROM LogEntry");
  next.Step();
  const int64_t id = next.ColumnInt64(0);
  // FID is 32-bit, so a larger ID could not survive the cast below.
  if (id > INT32_MAX) throw EDatabaseError(SQLITE_FULL, Tr(L"The log database has no free row number left"));
  FConnection
      .Prepare(
          "INSERT INTO LogEntry(ID,ParentId,Identifier,EventId,StartTime,EventData,ErrorCode,VersionID) "
          "VALUES(?,?,?,?,?,?,?,0)")
      .Bind(1, id)
      .Bind(2, entry.FParentId)
      .Bind(3, entry.FIdentifier)
      .Bind(4, entry.FEventId)
      .Bind(5, DateTimeToStorageText(entry.FStartTime))
      .Bind(6, entry.FEventData)
      .Bind(7, entry.FErrorCode)
      .Execute();
  if (FConnection.Changes() != 1)
    throw EDatabaseError(SQLITE_ERROR, Tr(L"The log entry was not inserted exactly once"));
  transaction.Commit();
  // ID and map entry are set only after the commit, so a throw above leaves the object unnumbered
  // and out of the map.
  entry.FID = static_cast<int32_t>(id);
  entry.FVersionID = 0;
  FIdentityMap[entry.FID] = &entry;
}

std::vector<TLogEntry*> TTContext::SelectAll() {
  std::vector<TLogEntry*> rows;
  auto select = FConnection.Prepare(SelectColumns);
  while (select.Step()) {
    const auto id = static_cast<int32_t>(select.ColumnInt64(0));
    // A reference to the map slot: a new ID inserts a null slot, which the next line fills with a
    // fresh object.
    TLogEntry*& entry = FIdentityMap[id];
    // A known ID reuses its object, and the assignments below overwrite its fields with the stored
    // values.
    if (!entry) entry = &CreateLogEntry();
    entry->FID = id;
    entry->FParentId = select.ColumnInt64(1);
    entry->FIdentifier = select.ColumnText(2);
    entry->FEventId = static_cast<int32_t>(select.ColumnInt64(3));
    entry->FStartTime = StorageTextToDateTime(select.ColumnText(4));
    entry->FEventData = select.ColumnText(5);
    entry->FErrorCode = select.ColumnInt64(6);
    entry->FVersionID = static_cast<int32_t>(select.ColumnInt64(7));
    rows.push_back(entry);
  }
  return rows;
}

int64_t TTContext::CountByIdentifier(const std::wstring& identifier) {
  auto count = FConnection.Prepare("SELECT COUNT(*) FROM LogEntry WHERE Identifier = ?");
  // COUNT(*) always yields one row, so one Step is enough.
  count.Bind(1, identifier).Step();
  return count.ColumnInt64(0);
}

TTrysilDatabase::TTrysilDatabase(std::shared_ptr<ISettings> Settings) {
  CheckNotNull(Settings, L"Settings");
  FSettings = std::move(Settings);
  FDatabaseName = FSettings->GetLogDirectory(L"log.db3");
}

TTSQLiteConnection* TTrysilDatabase::getConnection() {
  // The connection is kept only after the table check succeeds. A failure closes the local
  // connection and leaves FConnection empty, so the next call tries again.
  if (!FConnection) {
    auto connection = std::make_unique<TTSQLiteConnection>(FDatabaseName);
    CreateLogTable(*connection);
    FConnection = std::move(connection);
  }
  return FConnection.get();
}

TTContext* TTrysilDatabase::getContext() {
  if (!FContext) FContext = std::make_unique<TTContext>(*getConnection());
  return FContext.get();
}

void CreateLogTable(TTSQLiteConnection& Connection) {
  // Table names in SQLite are case-insensitive, so a table named logentry also counts as present.
  if (Connection.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'LogEntry' COLLATE NOCASE")
          .Step())
    return;
  TTTransaction transaction(Connection);
  Connection.Execute(LogEntryTableStatement);
  // The indexes share the table's transaction, so either all of them are created or none are.
  for (const TLogIndex& index : LogEntryIndexes) Connection.Execute(LogIndexStatement(index, "LogEntry").c_str());
  transaction.Commit();
}

std::string LogIndexStatement(const TLogIndex& Index, const std::string& Table) {
  // For example, LogEntryRunEvent gives "CREATE INDEX IF NOT EXISTS LogEntryRunEvent ON
  // LogEntry(Identifier, ParentId, EventId, ErrorCode, StartTime) WHERE EventId BETWEEN 3 AND 7;".
  return std::string("CREATE INDEX IF NOT EXISTS ") + Index.Name + " ON " + Table + "(" + Index.Columns + ")" +
         (Index.Where ? std::string(" WHERE ") + Index.Where : std::string()) + ";";
}

TDateTime LocalNow() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  // Milliseconds are kept, so two rows within the same second still have distinct times.
  return EncodeDateTime({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds});
}

void ResolveDatabase() { GlobalDatabase = GlobalContainer().Resolve<ITrysilDatabase>(); }

// This drops only the global reference; the service lives on while another holder keeps it.
void ReleaseDatabase() { GlobalDatabase.reset(); }
