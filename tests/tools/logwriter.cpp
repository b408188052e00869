// Test helper: inserts rows into a log database the way the launcher does (BEGIN IMMEDIATE and
// SQLite's own busy handler with its wait of ten seconds), to show that programs writing at the
// same time lose nothing and wait little.
//   logwriter <log.db3> <count> <identifier> [<name of an event to wait for before starting>]
//   logwriter <log.db3> <count> <identifier> --pace <ms> [<stop file>]
// As fast as it can, or one row every <ms> until <count> rows or the stop file exists; then, with
// a pace, prints the number of rows, the longest wait for one and each wait longer than a pace,
// with the time it began.
// Exit code 0 when every row was inserted, 1 with the reason on stderr otherwise.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Quorvel.Database.h"
#include "Win32.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fputs("usage: logwriter <log.db3> <count> <identifier> [<start event> | --pace <ms> [<stop file>]]\n", stderr);
    return 2;
  }
  const bool paced = argc > 5 && std::wstring(argv[4]) == L"--pace";
  if (argc > 4 && !paced) {
    TUniqueKernelHandle gate(::OpenEventW(SYNCHRONIZE, FALSE, argv[4]));
    if (!gate || ::WaitForSingleObject(gate.Get(), 30000) != WAIT_OBJECT_0) {
      std::fputs("the start event was not set\n", stderr);
      return 1;
    }
  }
  const ULONGLONG pace = paced ? std::stoul(argv[5]) : 0;
  const std::wstring stopFile = paced && argc > 6 ? argv[6] : L"";
  const ULONGLONG begun = ::GetTickCount64();
  ULONGLONG longest = 0;
  std::string waits;
  int written = 0;
  try {
    TTSQLiteConnection connection(argv[1]);
    connection.Execute(LogEntryTableStatement);
    TTContext context(connection);
    const int count = std::stoi(argv[2]);
    for (; written < count; ++written) {
      if (!stopFile.empty() && ::GetFileAttributesW(stopFile.c_str()) != INVALID_FILE_ATTRIBUTES) break;
      const ULONGLONG due = begun + pace * static_cast<ULONGLONG>(written);
      if (const ULONGLONG now = ::GetTickCount64(); now < due) ::Sleep(static_cast<DWORD>(due - now));
      TLogEntry& entry = context.CreateLogEntry();
      entry.SetIdentifier(argv[3]);
      entry.SetEventId(1);
      entry.SetStartTime(LocalNow());
      entry.SetEventData(L"[\"" + std::to_wstring(written) + L"\"]");
      const ULONGLONG start = ::GetTickCount64();
      context.Insert(entry);
      const ULONGLONG waited = ::GetTickCount64() - start;
      longest = std::max(longest, waited);
      if (paced && waited > pace) {
        char wait[64];
        std::snprintf(wait, sizeof wait, " %llu ms at %llu ms;", static_cast<unsigned long long>(waited),
                      static_cast<unsigned long long>(start - begun));
        waits += wait;
      }
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (paced)
    std::printf("%d rows, the longest wait %llu ms; waits longer than the pace:%s\n", written,
                static_cast<unsigned long long>(longest), waits.c_str());
  return 0;
}
