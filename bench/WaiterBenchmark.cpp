// Measures what one poll of the by-name and the by-path exit waiter costs while about 200
// processes run (the background wait asks every 250 ms). Run by hand, not by ctest:
//   WaiterBenchmark [processes, default 200] [calls per waiter, default 20]
// It starts copies of the sleeper test program until that many processes run, times the
// calls, and ends the copies again. The CPU time is this program's own (user and kernel);
// work that the system does on its behalf elsewhere shows only in the elapsed time.
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "Quorvel.Monitor.ByProcessName.h"
#include "Quorvel.Monitor.ByProcessPath.h"
#include "Win32.h"

namespace {

size_t RunningProcesses() {
  std::vector<DWORD> ids(8192);
  DWORD used = 0;
  if (!::EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &used)) return 0;
  return used / sizeof(DWORD);
}

double CpuMilliseconds() {
  FILETIME creation, exit, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &creation, &exit, &kernel, &user);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

double NowMilliseconds() {
  LARGE_INTEGER frequency, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void Measure(const char* name, IProcessExitWaiter& waiter, int calls) {
  bool answer = false;
  const double cpuBefore = CpuMilliseconds();
  const double wallBefore = NowMilliseconds();
  for (int i = 0; i < calls; ++i) answer = waiter.ProcessExists();
  const double cpu = (CpuMilliseconds() - cpuBefore) / calls;
  const double wall = (NowMilliseconds() - wallBefore) / calls;
  std::printf("%-16s answer %-5s  CPU %8.2f ms per call  elapsed %8.2f ms per call\n", name, answer ? "true" : "false",
              cpu, wall);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const size_t target = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 200;
  const int calls = argc > 2 ? static_cast<int>(std::wcstoul(argv[2], nullptr, 10)) : 20;
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path folder = std::filesystem::path(temp) / L"quorvel-waiter-benchmark";
  std::filesystem::create_directories(folder);
  const std::filesystem::path sleeper = folder / L"benchsleeper.exe";
  std::filesystem::copy_file(ExecutableFolder() + L"tests\\sleeper.exe", sleeper,
                             std::filesystem::copy_options::overwrite_existing);

  std::vector<TUniqueKernelHandle> started;
  while (RunningProcesses() < target) {
    std::wstring commandLine = L"\"" + sleeper.wstring() + L"\" 600000 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(sleeper.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
      std::printf("could not start more programs (error %lu)\n", ::GetLastError());
      break;
    }
    const TUniqueKernelHandle thread(process.hThread);
    started.emplace_back(process.hProcess);
  }
  std::printf("%zu processes running (%zu started for the benchmark), %d calls per waiter\n", RunningProcesses(),
              started.size(), calls);

  TProcessExitByName byName;
  byName.SetParameter(Variant(std::wstring(L"benchsleeper.exe")));
  Measure("emByProcessName", byName, calls);
  TProcessExitByPath byPath;
  byPath.SetParameter(Variant(sleeper.wstring()));
  Measure("emByProcessPath", byPath, calls);

  for (const TUniqueKernelHandle& process : started) ::TerminateProcess(process.Get(), 0);
  for (const TUniqueKernelHandle& process : started) ::WaitForSingleObject(process.Get(), 10000);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
