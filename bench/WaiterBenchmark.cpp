// Measures, with about 200 processes running, what waiting for a job costs and how soon the
// post-exit script follows the job's end. Run by hand, not by ctest:
//   WaiterBenchmark [processes, default 200] [seconds per waiter, default 10] [runs, default 5]
// It starts copies of the sleeper test program until that many processes run, then prints
// - the CPU time this program spends per second while an executor waits in the background
//   with each exit waiter, beside a bare process-snapshot walk every 250 ms (the floor: what
//   the platform charges for looking at the processes at all), and the cost of one poll;
// - the median time from the job program's end to the script's first command when the
//   launcher (Quorvel.exe beside this program) runs a job with each waiter, beside the time a
//   plain program needs to start "cmd /c" with the same first command.
// The CPU times are this program's own (user and kernel); work that the system does on its
// behalf elsewhere (the Wine server) is not counted. The launcher runs with the user's
// settings: run the benchmark in a test prefix or on a test machine.
//   WaiterBenchmark stamp <file>   (writes the current precise time into the file: the
//                                   script's first command)
#include <windows.h>
// after windows.h, which they need
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Forms.h"
#include "Quorvel.Executor.h"
#include "Quorvel.Monitor.ByProcessId.h"
#include "Quorvel.Monitor.ByProcessName.h"
#include "Quorvel.Monitor.ByProcessPath.h"
#include "Quorvel.ProcessRules.h"
#include "Quorvel.UtilityFunctions.h"
#include "TextConv.h"
#include "Win32.h"

namespace {

constexpr DWORD PollInterval = 250;
const wchar_t* const JobName = L"benchjob.exe";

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

// The precise system time in 100 ns units, comparable with a process's exit time.
uint64_t PreciseTime() {
  FILETIME now;
  ::GetSystemTimePreciseAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Dispatches the main thread's messages for the given time, as the launcher's loop does.
void PumpFor(DWORD milliseconds) {
  const DWORD start = ::GetTickCount();
  for (DWORD elapsed = 0; elapsed < milliseconds; elapsed = ::GetTickCount() - start) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    Application().ProcessMessages();
  }
}

TUniqueKernelHandle Start(const std::wstring& program, const std::wstring& arguments,
                          const wchar_t* directory = nullptr) {
  std::wstring commandLine = ProcessCommandLine(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &startup,
                        &process))
    return {};
  const TUniqueKernelHandle thread(process.hThread);
  return TUniqueKernelHandle(process.hProcess);
}

void MarkAsGuiProgram(const std::filesystem::path& file) {
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (const std::optional<size_t> subsystem = SubsystemOffset(bytes)) bytes[*subsystem] = 2;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// CPU per second of a background wait with the waiter while the job runs.
double WaitingCpuPercent(const std::filesystem::path& job, const std::shared_ptr<IProcessExitWaiter>& waiter,
                         DWORD seconds) {
  auto start = std::make_shared<TCreateProcess>();
  start->SetExecutable(job.wstring());
  start->SetParameterString(L"600000 0");
  bool ended = false;
  auto executor =
      std::make_shared<TExecutor>(start, waiter, std::make_shared<TUtility>(std::make_shared<TErrorHandler>()));
  executor->Execute(
      TWaitMethod::wmWaitInBackground, [&] { ended = true; }, [&](uint32_t, std::exception_ptr) { ended = true; },
      true);
  const DWORD processId = ::GetProcessId(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(start->GetProcessId())));
  PumpFor(1000);  // past the start-up
  const double before = CpuMilliseconds();
  PumpFor(seconds * 1000);
  const double cpu = CpuMilliseconds() - before;
  const TUniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
  ::TerminateProcess(process.Get(), 0);
  for (int i = 0; i < 100 && !ended; ++i) PumpFor(100);
  return cpu / (seconds * 10.0);
}

// CPU per second of a bare snapshot walk every 250 ms.
double SnapshotFloorPercent(DWORD seconds) {
  const double before = CpuMilliseconds();
  const DWORD start = ::GetTickCount();
  size_t seen = 0;
  while (::GetTickCount() - start < seconds * 1000) {
    const TUniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry))
      ++seen;
    ::Sleep(PollInterval);
  }
  return seen ? (CpuMilliseconds() - before) / (seconds * 10.0) : -1;
}

double PollMilliseconds(IProcessExitWaiter& waiter, int calls) {
  const double before = CpuMilliseconds();
  for (int i = 0; i < calls; ++i) waiter.ProcessExists();
  return (CpuMilliseconds() - before) / calls;
}

uint64_t ReadStamp(const std::filesystem::path& file) {
  std::ifstream in(file);
  uint64_t stamp = 0;
  in >> stamp;
  return stamp;
}

// The running process of that file name started by the parent, opened to read its exit time.
TUniqueKernelHandle FindChild(DWORD parentId, const std::wstring& name, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < timeoutMs) {
    const TUniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry))
      if (entry.th32ParentProcessID == parentId && AsciiUpper(entry.szExeFile) == AsciiUpper(name))
        return TUniqueKernelHandle(
            ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    ::Sleep(20);
  }
  return {};
}

std::string JsonText(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : WideToUtf8(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Job program's end to the script's first command, in milliseconds; negative on failure.
double LauncherLatency(const std::filesystem::path& folder, const std::filesystem::path& job,
                       const std::wstring& method) {
  const std::filesystem::path stamp = folder / L"stamp.txt";
  std::filesystem::remove(stamp);
  const std::wstring script = L"\"" + ModuleFileName(nullptr) + L"\" stamp \"" + stamp.wstring() + L"\"";
  std::ofstream(folder / L"qvbench.yaml", std::ios::binary)
      << "{\"exeFile\": " << JsonText(job.wstring()) << ", \"exePath\": " << JsonText(folder.wstring())
      << ", \"arguments\": \"1000 0\", \"script\": " << JsonText(script)
      << ", \"script_path\": " << JsonText(folder.wstring())
      << ", \"post_exit_delay\": 0, \"allow_unsafe\": true, \"monitor_method\": " << JsonText(method) << "}";
  const TUniqueKernelHandle launcher =
      Start(ExecutableFolder() + L"Quorvel.exe", L"/exec:qvbench /localconfig /delay:0", folder.c_str());
  if (!launcher) return -1;
  const TUniqueKernelHandle program = FindChild(::GetProcessId(launcher.Get()), JobName, 30000);
  const bool ended = program && ::WaitForSingleObject(program.Get(), 30000) == WAIT_OBJECT_0 &&
                     ::WaitForSingleObject(launcher.Get(), 60000) == WAIT_OBJECT_0;
  if (!ended) {
    ::TerminateProcess(launcher.Get(), 1);
    return -1;
  }
  FILETIME creation, exit, kernel, user;
  ::GetProcessTimes(program.Get(), &creation, &exit, &kernel, &user);
  const uint64_t exitTime = (static_cast<uint64_t>(exit.dwHighDateTime) << 32) | exit.dwLowDateTime;
  const uint64_t stamped = ReadStamp(stamp);
  return stamped ? static_cast<double>(stamped - exitTime) / 10000.0 : -1;
}

// A plain program starting "cmd /c" with the same first command, in milliseconds.
double PlainCmdLatency(const std::filesystem::path& folder) {
  const std::filesystem::path stamp = folder / L"stamp.txt";
  std::filesystem::remove(stamp);
  const std::wstring comspec = TUtility(std::make_shared<TErrorHandler>()).GetComspec();
  const std::wstring command = L"\"" + ModuleFileName(nullptr) + L"\" stamp \"" + stamp.wstring() + L"\"";
  const uint64_t before = PreciseTime();
  const TUniqueKernelHandle cmd = Start(comspec, L"/c \"" + command + L"\"", folder.c_str());
  if (!cmd || ::WaitForSingleObject(cmd.Get(), 30000) != WAIT_OBJECT_0) return -1;
  const uint64_t stamped = ReadStamp(stamp);
  return stamped ? static_cast<double>(stamped - before) / 10000.0 : -1;
}

int Stamp(const wchar_t* file) {
  const uint64_t now = PreciseTime();
  std::ofstream(std::filesystem::path(file)) << now;
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"stamp") return Stamp(argv[2]);
  const size_t target = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 200;
  const DWORD seconds = argc > 2 ? std::wcstoul(argv[2], nullptr, 10) : 10;
  const int runs = argc > 3 ? static_cast<int>(std::wcstoul(argv[3], nullptr, 10)) : 5;
  Application().Initialize(L"WaiterBenchmark");
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path folder = std::filesystem::path(temp) / L"quorvel-waiter-benchmark";
  std::filesystem::create_directories(folder);
  const std::filesystem::path sleeper = folder / L"benchsleeper.exe";
  std::filesystem::copy_file(ExecutableFolder() + L"tests\\sleeper.exe", sleeper,
                             std::filesystem::copy_options::overwrite_existing);
  // The job: a GUI program, started without a console window, in a folder of its own (the
  // by-path waiter would count the sleepers as the job's processes).
  std::filesystem::create_directories(folder / L"job");
  const std::filesystem::path job = folder / L"job" / JobName;
  std::filesystem::copy_file(sleeper, job, std::filesystem::copy_options::overwrite_existing);
  MarkAsGuiProgram(job);

  std::vector<TUniqueKernelHandle> started;
  while (RunningProcesses() < target) {
    TUniqueKernelHandle process = Start(sleeper.wstring(), L"600000 0");
    if (!process) {
      std::printf("could not start more programs (error %lu)\n", ::GetLastError());
      break;
    }
    started.push_back(std::move(process));
  }
  std::printf("%zu processes running (%zu started for the benchmark); %lu s of waiting per waiter, %d runs each\n\n",
              RunningProcesses(), started.size(), seconds, runs);

  struct TMethod {
    const wchar_t* name;
    std::function<std::shared_ptr<IProcessExitWaiter>()> make;
  };
  const std::vector<TMethod> methods{
      {L"emByProcessId", [] { return std::make_shared<TProcessExitByProcessId>(); }},
      {L"emByProcessName", [] { return std::make_shared<TProcessExitByName>(); }},
      {L"emByProcessPath", [] { return std::make_shared<TProcessExitByPath>(); }},
  };
  std::printf("%-16s %22s %20s %26s\n", "", "CPU while waiting", "CPU per poll", "job end -> script (median)");
  std::printf("%-16s %20.2f %% %20s %26s\n", "bare snapshot", SnapshotFloorPercent(seconds), "", "");
  for (const TMethod& method : methods) {
    const double waiting = WaitingCpuPercent(job, method.make(), seconds);
    double poll = 0;
    {
      // One poll, asked while the job runs, as the worker asks it.
      TUniqueKernelHandle running = Start(job.wstring(), L"600000 0");
      const std::shared_ptr<IProcessExitWaiter> waiter = method.make();
      if (std::wstring(method.name) == L"emByProcessId")
        waiter->SetParameter(Variant(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(running.Get()))));
      else
        waiter->SetParameter(
            Variant(std::wstring(method.name) == L"emByProcessName" ? std::wstring(JobName) : job.wstring()));
      waiter->ProcessExists();  // the first poll of the by-path waiter reads every image path
      poll = PollMilliseconds(*waiter, 20);
      ::TerminateProcess(running.Get(), 0);
      ::WaitForSingleObject(running.Get(), 10000);
    }
    std::vector<double> latencies;
    for (int run = 0; run < runs; ++run)
      if (const double latency = LauncherLatency(folder, job, method.name); latency >= 0) latencies.push_back(latency);
    std::printf("%-16s %20.2f %% %17.2f ms %23.0f ms\n", WideToUtf8(method.name).c_str(), waiting, poll,
                Median(latencies));
  }
  std::vector<double> plain;
  for (int run = 0; run < runs; ++run)
    if (const double latency = PlainCmdLatency(folder); latency >= 0) plain.push_back(latency);
  std::printf("%-16s %22s %20s %23.0f ms\n", "plain cmd /c", "", "", Median(plain));

  for (const TUniqueKernelHandle& process : started) ::TerminateProcess(process.Get(), 0);
  for (const TUniqueKernelHandle& process : started) ::WaitForSingleObject(process.Get(), 10000);
  Application().Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
