// Test program: waits the given milliseconds, then exits with the given code (decimal or
// 0x-prefixed hexadecimal, such as 0xC000013A).
//   sleeper <milliseconds> <exit code>
// It keeps a message queue and sleeps in a message wait, so that a copy marked as a GUI
// program counts as waiting for input (WaitForInputIdle returns) while it sleeps.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const DWORD duration = argc > 1 ? std::wcstoul(argv[1], nullptr, 0) : 0;
  const DWORD code = argc > 2 ? std::wcstoul(argv[2], nullptr, 0) : 0;
  MSG msg;
  ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  const DWORD start = ::GetTickCount();
  for (DWORD elapsed = 0; elapsed < duration; elapsed = ::GetTickCount() - start) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, duration - elapsed, QS_ALLINPUT);
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
  return static_cast<int>(code);
}
