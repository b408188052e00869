#include "Dirrow.LogSummary.h"

#include <algorithm>
#include <string>

#include "Quorvel.Database.h"

namespace Dirrow {

namespace {

// The run rows' latest StartTime, taking only values in the stored shape: a row that another
// program wrote with a broken date (another format, empty, NULL, a huge text, an impossible
// day) is left out instead of hiding the runs or stopping the reload. The stored text orders
// chronologically, so MAX over it is the latest time. The shape test comes first and fails
// after at most 23 characters, so a huge text costs no more than a short one. An impossible
// day or time (February 30, 24:00) does not come back unchanged through a day count.
const std::string Shape = "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]";
const std::string SummaryColumns =
    "SELECT Identifier, COUNT(*), MAX(CASE WHEN EventId IN (5, 7) AND typeof(StartTime) = 'text' "
    "AND (StartTime GLOB '" +
    Shape + "' OR StartTime GLOB '" + Shape +
    ".[0-9][0-9][0-9]') "
    "AND StartTime >= '0001' "
    "AND strftime('%Y-%m-%d %H:%M:%S', julianday(substr(StartTime, 1, 19))) = substr(StartTime, 1, 19) "
    "THEN StartTime END) FROM LogEntry ";
const std::string SummaryOfAll = SummaryColumns + "GROUP BY Identifier;";
const std::string SummaryOfOne = SummaryColumns + "WHERE Identifier = ?1 GROUP BY Identifier;";

}  // namespace

void AddIdentifierIndex(TTSQLiteConnection& Connection) {
  try {
    Connection.Execute("CREATE INDEX IF NOT EXISTS LogEntryIdentifier ON LogEntry(Identifier, EventId, StartTime);");
  } catch (const EDatabaseError&) {
    // Slower without it, nothing else.
  }
}

TLogSummary TLogSummary::ReadAll(TTSQLiteConnection& Connection) {
  TLogSummary summary;
  auto select = Connection.Prepare(SummaryOfAll.c_str());
  summary.Collect(select);
  return summary;
}

TLogSummary TLogSummary::ReadOne(TTSQLiteConnection& Connection, const std::wstring& Identifier) {
  TLogSummary summary;
  auto select = Connection.Prepare(SummaryOfOne.c_str());
  select.Bind(1, Identifier);
  summary.Collect(select);
  return summary;
}

void TLogSummary::Collect(TTStatement& Select) {
  while (Select.Step()) {
    // A text and a blob of the same characters are two groups to SQLite but one identifier here.
    TIdentifierLog& log = FByIdentifier[Select.ColumnText(0)];
    log.HasRows = log.HasRows || Select.ColumnInt64(1) > 0;
    if (const auto lastRun = TryStorageTextToDateTime(Select.ColumnText(2)))
      log.LastRun = std::max(log.LastRun, *lastRun);
  }
}

TIdentifierLog TLogSummary::Find(const std::wstring& Identifier) const {
  const auto found = FByIdentifier.find(Identifier);
  return found == FByIdentifier.end() ? TIdentifierLog{} : found->second;
}

}  // namespace Dirrow
