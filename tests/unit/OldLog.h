#pragma once
// A log as an older launcher left it: many rows, no index. Reads that go through all of it take
// seconds on a loaded machine, so the tests compare a launcher's wait for its row with what one
// pass over this log takes on this machine now, not with a fixed time.
#include <windows.h>

#include <algorithm>
#include <string>

#include "Quorvel.Database.h"

namespace OldLog {

// `Rows` skipped runs (event 7, no child rows) of 200 jobs "job-0" to "job-199", in turn.
inline void Write(const std::wstring& File, int Rows, const std::wstring& StartTime) {
  TTSQLiteConnection connection(File);
  connection.Execute(LogEntryTableStatement);
  connection.Execute("BEGIN;");
  auto insert = connection.Prepare("INSERT INTO LogEntry VALUES(?1,0,'job-' || (?1 % 200),7,?2,'[]',0,0)");
  for (int id = 1; id <= Rows; ++id) {
    insert.Bind(1, id).Bind(2, StartTime).Execute();
    insert.Reset();
  }
  connection.Execute("COMMIT;");
}

// The longer of two timed passes over the whole table in one read, as a read without slices
// makes it.
inline int OnePassMs(const std::wstring& File) {
  TTSQLiteConnection connection(File);
  int longest = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const ULONGLONG start = ::GetTickCount64();
    auto select = connection.Prepare("SELECT Identifier, COUNT(*), MAX(StartTime) FROM LogEntry GROUP BY Identifier;");
    while (select.Step()) {
    }
    longest = std::max(longest, static_cast<int>(::GetTickCount64() - start));
  }
  return longest;
}

// A launcher's wait for its row that one pass over the whole log outlasts three times, while a
// piece of a thirtieth of it takes a tenth of the wait: at least 400 ms.
inline DWORD RowWaitMs(int OnePass) { return static_cast<DWORD>(std::max(400, OnePass / 3)); }

// Generous bounds for conditions: they only matter when the test fails.
inline constexpr DWORD ConditionMs = 600000;

}  // namespace OldLog
