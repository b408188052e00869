// Test program: starts a program that lies below its own folder, passes it the remaining
// arguments, and exits at once without waiting for it (like an installer or a launcher
// stub that hands over to the real program).
//   spawner <path relative to the spawner's folder> [arguments...]
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  wchar_t own[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
  std::wstring folder(own, length);
  folder.resize(folder.find_last_of(L'\\') + 1);
  const std::wstring program = folder + argv[1];
  std::wstring commandLine = L"\"" + program + L"\"";
  for (int i = 2; i < argc; ++i) commandLine += std::wstring(L" ") + argv[i];
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
    return static_cast<int>(::GetLastError());
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return 0;
}
