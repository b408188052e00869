#include "Dirrow.LogSummary.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "Quorvel.Database.h"
#include "WorkerThread.h"

namespace Dirrow {

namespace {

// A StartTime that counts, taking only values in the stored shape: a row that another program
// wrote with a broken date (another format, empty, NULL, a huge text, an impossible day) is left
// out instead of hiding the runs or stopping the reload. The stored text orders
// chronologically, so the greatest readable text is the latest time. The shape test comes first
// and fails after at most 23 characters, so a huge text costs no more than a short one. An
// impossible day or time (February 30, 24:00) does not come back unchanged through a day count.
const std::string Shape = "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]";
const std::string Readable = "typeof(StartTime) = 'text' AND (StartTime GLOB '" + Shape + "' OR StartTime GLOB '" +
                             Shape +
                             ".[0-9][0-9][0-9]') AND StartTime >= '0001' "
                             "AND strftime('%Y-%m-%d %H:%M:%S', julianday(substr(StartTime, 1, 19))) = "
                             "substr(StartTime, 1, 19)";
const std::string SummaryOfSlice = "SELECT Identifier, COUNT(*), MAX(CASE WHEN EventId IN (5, 7) AND " + Readable +
                                   " THEN StartTime END) FROM LogEntry WHERE ROWID BETWEEN ?1 AND ?2 "
                                   "GROUP BY Identifier;";

// The identifier as text, and as a blob, as a foreign writer may have stored it.
const std::array<std::string, 2> Forms = {"?1", "CAST(?1 AS BLOB)"};

// The newest readable run of one event: a descending walk down the index that stops at the
// first readable value.
std::string NewestRun(const std::string& identifier, int eventId) {
  return "(SELECT StartTime FROM LogEntry WHERE Identifier = " + identifier +
         " AND EventId = " + std::to_string(eventId) + " AND " + Readable + " ORDER BY StartTime DESC LIMIT 1)";
}

// Per identifier: whether it has rows, then the newest run of each event and form.
const std::string SummaryOfOne = [] {
  std::string select = "SELECT EXISTS(SELECT 1 FROM LogEntry WHERE Identifier = " + Forms[0] +
                       ") OR EXISTS(SELECT 1 FROM LogEntry WHERE Identifier = " + Forms[1] + ")";
  for (const std::string& form : Forms)
    for (const int eventId : {5, 7}) select += ", " + NewestRun(form, eventId);
  return select + ";";
}();
constexpr int RunColumns = 4;

}  // namespace

bool HasIdentifierIndex(TTSQLiteConnection& Connection) {
  return Connection
      .Prepare(
          "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'LogEntryIdentifier' AND "
          "tbl_name = 'LogEntry' COLLATE NOCASE")
      .Step();
}

TLogSummary TLogSummary::Read(TTSQLiteConnection& Connection, const std::vector<std::wstring>& Identifiers,
                              HANDLE Cancel) {
  return HasIdentifierIndex(Connection) ? ReadEach(Connection, Identifiers) : ReadAll(Connection, LogSliceRows, Cancel);
}

TLogSummary TLogSummary::ReadFile(const std::wstring& File, const std::vector<std::wstring>& Identifiers,
                                  HANDLE Cancel) {
  TTSQLiteConnection connection = OpenWorkerConnection(File, Cancel);
  TLogSummary summary;
  ReadPastLocks(Cancel, [&] { summary = Read(connection, Identifiers, Cancel); });
  return summary;
}

TLogSummary TLogSummary::ReadAll(TTSQLiteConnection& Connection, int64_t SliceRows, HANDLE Cancel) {
  TLogSummary summary;
  // Slice by slice, each read on its own: one read over years of rows would keep a launcher
  // from committing its row for longer than it waits. The counts and latest times of the
  // slices add up to those of the whole table.
  TLogSlices slices = RowIdSlices(Connection, false, SliceRows);
  auto select = Connection.Prepare(SummaryOfSlice.c_str());
  for (int64_t low = 0, high = 0; !(Cancel && CancelRequested(Cancel)) && slices.Next(low, high);) {
    select.Bind(1, low).Bind(2, high);
    while (select.Step()) summary.Add(select.ColumnText(0), select.ColumnInt64(1) > 0, select.ColumnText(2));
    select.Reset();
  }
  return summary;
}

TLogSummary TLogSummary::ReadEach(TTSQLiteConnection& Connection, const std::vector<std::wstring>& Identifiers) {
  TLogSummary summary;
  // One state of the file and one shared lock for all the seeks, not one per statement.
  const TTTransaction snapshot(Connection, TTTransaction::tkRead);
  auto select = Connection.Prepare(SummaryOfOne.c_str());
  for (const std::wstring& identifier : Identifiers) {
    select.Bind(1, identifier);
    select.Step();
    const bool hasRows = select.ColumnInt64(0) != 0;
    for (int column = 1; column <= RunColumns; ++column) summary.Add(identifier, hasRows, select.ColumnText(column));
    select.Reset();
  }
  return summary;
}

void TLogSummary::Add(const std::wstring& Identifier, bool HasRows, const std::wstring& LastRun) {
  // A text and a blob of the same characters are two values to SQLite but one identifier here.
  TIdentifierLog& log = FByIdentifier[Identifier];
  log.HasRows = log.HasRows || HasRows;
  if (const auto lastRun = TryStorageTextToDateTime(LastRun)) log.LastRun = std::max(log.LastRun, *lastRun);
}

TIdentifierLog TLogSummary::Find(const std::wstring& Identifier) const {
  const auto found = FByIdentifier.find(Identifier);
  return found == FByIdentifier.end() ? TIdentifierLog{} : found->second;
}

}  // namespace Dirrow
