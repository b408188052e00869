// Test program: waits the given milliseconds, then exits with the given code (decimal or
// 0x-prefixed hexadecimal, such as 0xC000013A).
//   sleeper <milliseconds> <exit code> [start-up milliseconds]
// It keeps a message queue and sleeps in a message wait, so that a copy marked as a GUI
// program counts as waiting for input (WaitForInputIdle returns) while it sleeps; with a
// start-up time it is busy that long first, like a program that takes a while to start.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const DWORD duration = argc > 1 ? std::wcstoul(argv[1], nullptr, 0) : 0;
  const DWORD code = argc > 2 ? std::wcstoul(argv[2], nullptr, 0) : 0;
  if (argc > 3) ::Sleep(std::wcstoul(argv[3], nullptr, 0));
  MSG msg;
  ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  const DWORD start = ::GetTickCount();
  for (DWORD elapsed = 0; elapsed < duration; elapsed = ::GetTickCount() - start) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, duration - elapsed, QS_ALLINPUT);
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
  return static_cast<int>(code);
}
