#pragma once
// The small test programs built beside the unit tests (tests/tools), the temporary folders
// they are copied into, and the processes the tests start directly.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Quorvel.ProcessRules.h"
#include "TempFolder.h"
#include "Win32.h"

inline std::vector<uint8_t> ReadBytes(const std::wstring& file) {
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::wstring& file) {
  const std::vector<uint8_t> bytes = ReadBytes(file);
  return {bytes.begin(), bytes.end()};
}

// Marks an image file as a GUI program (subsystem 2): a copy of the console sleeper then
// starts without a console and without the console-window search.
inline void MarkAsGuiProgram(const std::wstring& file) {
  std::vector<uint8_t> bytes = ReadBytes(file);
  const std::optional<size_t> subsystem = SubsystemOffset(bytes);
  if (!subsystem) throw Exception(L"not an image: " + file);
  bytes[*subsystem] = 2;
  bytes[*subsystem + 1] = 0;
  std::ofstream(std::filesystem::path(file), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A process the test owns: ended when the test ends, whatever happened.
class TStartedProcess {
public:
  explicit TStartedProcess(HANDLE process) : FProcess(process) {}
  // Starts `program` with the arguments, without any of the launcher's logic.
  TStartedProcess(const std::wstring& program, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &started)) {
      const DWORD error = ::GetLastError();
      RaiseOSError(error, L"CreateProcessW " + program);
    }
    const TUniqueKernelHandle thread(started.hThread);
    FProcess.Reset(started.hProcess);
  }
  TStartedProcess(const TStartedProcess&) = delete;
  TStartedProcess& operator=(const TStartedProcess&) = delete;
  ~TStartedProcess() {
    if (FProcess && ::WaitForSingleObject(FProcess.Get(), 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(FProcess.Get(), 1);
      ::WaitForSingleObject(FProcess.Get(), 5000);
    }
  }

  HANDLE Handle() const { return FProcess.Get(); }
  DWORD Id() const { return ::GetProcessId(FProcess.Get()); }
  bool Ended(DWORD timeoutMs) const { return ::WaitForSingleObject(FProcess.Get(), timeoutMs) == WAIT_OBJECT_0; }
  uint32_t ExitCode() const {
    DWORD code = 0;
    ::GetExitCodeProcess(FProcess.Get(), &code);
    return code;
  }

private:
  TUniqueKernelHandle FProcess;
};

// Ends a process that the test knows only by its identifier (one an executor owned).
inline void TerminateProcessById(DWORD processId) {
  const TUniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
  if (!process) return;
  ::TerminateProcess(process.Get(), 1);
  ::WaitForSingleObject(process.Get(), 5000);
}
