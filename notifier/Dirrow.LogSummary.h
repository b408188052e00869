#pragma once
// What the overview and its tiles need from the log, per identifier: the last counted run and
// whether any row exists. With the index each configured identifier costs two seeks, whatever
// the size of the log; without it one grouped pass over the table serves all of them.
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DateTimeText.h"
#include "Dirrow.LogSlices.h"

class TTSQLiteConnection;
class TTStatement;

namespace Dirrow {

struct TIdentifierLog {
  // The latest StartTime of a row that counts as a run (script ended or skipped); 0 for none.
  TDateTime LastRun = 0;
  // Whether the log holds any row of this identifier, readable or not.
  bool HasRows = false;
};

bool HasIdentifierIndex(TTSQLiteConnection& Connection);

class TLogSummary {
public:
  // `Identifiers` through the index when the log has it, otherwise by ReadAll.
  static TLogSummary Read(TTSQLiteConnection& Connection, const std::vector<std::wstring>& Identifiers,
                          HANDLE Cancel = nullptr);
  // `Identifiers` from the log file `File`, on a connection of its own, for a thread other than
  // the window's: another program's lock is waited for in steps that watch `Cancel`. Ends early,
  // with part of the log only, when `Cancel` was signalled.
  static TLogSummary ReadFile(const std::wstring& File, const std::vector<std::wstring>& Identifiers, HANDLE Cancel);
  // Every identifier of the log, by one grouped pass over the table in slices of `SliceRows`
  // rows, each read on its own, so that a launcher waits for one slice at most. Ends after the
  // slice in which `Cancel` was signalled, with part of the log only.
  static TLogSummary ReadAll(TTSQLiteConnection& Connection, int64_t SliceRows = LogSliceRows, HANDLE Cancel = nullptr);
  // Only `Identifiers`, each by seeks that the index makes cheap.
  static TLogSummary ReadEach(TTSQLiteConnection& Connection, const std::vector<std::wstring>& Identifiers);

  // Identifiers compare exactly, letter case included; an unknown one has no rows.
  TIdentifierLog Find(const std::wstring& Identifier) const;

private:
  void Add(const std::wstring& Identifier, bool HasRows, const std::wstring& LastRun);

  std::map<std::wstring, TIdentifierLog> FByIdentifier;
};

}  // namespace Dirrow
