// Test helper: a program that installs the crash reporter and then fails the way its
// argument says ("exception": a C++ exception nobody catches; "access": an access violation).
#include <windows.h>

#include <string>

#include "CrashReporter.h"
#include "Quorvel.Exceptions.h"

int wmain(int argc, wchar_t** argv) {
  InstallCrashReporter(L"Crasher");
  const std::wstring how = argc > 1 ? argv[1] : L"exception";
  if (how == L"access") {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  throw Exception(L"nobody handles this");
}
