#pragma once
// What the overview and its tiles need from the log, per identifier, read in one pass over the
// table however many configurations there are: the last counted run and whether any row exists.
#include <map>
#include <string>

#include "DateTimeText.h"

class TTSQLiteConnection;
class TTStatement;

namespace Dirrow {

struct TIdentifierLog {
  // The latest StartTime of a row that counts as a run (script ended or skipped); 0 for none.
  TDateTime LastRun = 0;
  // Whether the log holds any row of this identifier, readable or not.
  bool HasRows = false;
};

// Adds, when missing, the index that lets the summary and the history window read one
// identifier's rows without the whole table. Only the notifier needs it, so only the notifier
// makes it. A file that cannot take it (read-only, locked past the timeout) is read without it.
void AddIdentifierIndex(TTSQLiteConnection& Connection);

class TLogSummary {
public:
  // Every identifier of the log, by one grouped query.
  static TLogSummary ReadAll(TTSQLiteConnection& Connection);
  // Only `Identifier`, for a tile that refreshes itself.
  static TLogSummary ReadOne(TTSQLiteConnection& Connection, const std::wstring& Identifier);

  // Identifiers compare exactly, letter case included; an unknown one has no rows.
  TIdentifierLog Find(const std::wstring& Identifier) const;

private:
  void Collect(TTStatement& Select);

  std::map<std::wstring, TIdentifierLog> FByIdentifier;
};

}  // namespace Dirrow
