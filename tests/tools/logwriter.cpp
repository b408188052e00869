// Test helper: inserts rows into a log database as fast as it can, to show that programs
// writing at the same time lose nothing.
//   logwriter <log.db3> <count> <identifier> [<name of an event to wait for before starting>]
// Exit code 0 when every row was inserted, 1 with the reason on stderr otherwise.
#include <windows.h>

#include <cstdio>
#include <string>

#include "Quorvel.Database.h"
#include "Win32.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fputs("usage: logwriter <log.db3> <count> <identifier> [<start event>]\n", stderr);
    return 2;
  }
  if (argc > 4) {
    TUniqueKernelHandle gate(::OpenEventW(SYNCHRONIZE, FALSE, argv[4]));
    if (!gate || ::WaitForSingleObject(gate.Get(), 30000) != WAIT_OBJECT_0) {
      std::fputs("the start event was not set\n", stderr);
      return 1;
    }
  }
  try {
    TTSQLiteConnection connection(argv[1]);
    connection.Execute(LogEntryTableStatement);
    TTContext context(connection);
    const int count = std::stoi(argv[2]);
    for (int i = 0; i < count; ++i) {
      TLogEntry& entry = context.CreateLogEntry();
      entry.SetIdentifier(argv[3]);
      entry.SetEventId(1);
      entry.SetStartTime(LocalNow());
      entry.SetEventData(L"[\"" + std::to_wstring(i) + L"\"]");
      context.Insert(entry);
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
