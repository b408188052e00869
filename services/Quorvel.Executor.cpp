#include "Quorvel.Executor.h"

#include "Application.h"
#include "Quorvel.ProcessRules.h"

namespace {

// A program that never becomes idle must not block the launcher for good.
constexpr DWORD InputIdleTimeout = 10000;
constexpr DWORD StartUpPass = 100;
constexpr DWORD ConsoleSearchTimeout = 10000;
constexpr DWORD PollInterval = 250;

void DebugOutput(const std::wstring& text) { ::OutputDebugStringW(text.c_str()); }

HANDLE HandleOf(uint32_t value) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)); }

// The exit code, or the error of a failed query.
uint32_t ExitCodeOf(HANDLE process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return ::GetLastError();
  return code;
}

// The path the start resolves the executable to: forward slashes, "." and ".." and a name
// relative to the current directory give the same full path as the process's image. The
// text unchanged when it cannot be resolved (an empty name).
std::wstring FullImagePath(const std::wstring& executable) {
  if (executable.empty()) return executable;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(executable.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return executable;
    if (length < full.size()) return full.substr(0, length);
    full.resize(length);
  }
}

}  // namespace

std::optional<uint32_t> WindowsCodeOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const EOSError& e) {
    if (!IsSuccessExitCode(e.ErrorCode())) return e.ErrorCode();
  } catch (...) {
  }
  return std::nullopt;
}

uint32_t FailureCodeOf(std::exception_ptr error) { return WindowsCodeOf(error).value_or(ERROR_GEN_FAILURE); }

std::optional<bool> IsConsoleApplication(const std::wstring& FileName) {
  const TUniqueKernelHandle file(::CreateFileW(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file || !::GetFileSizeEx(file.Get(), &size)) return std::nullopt;
  const TUniqueKernelHandle mapping(::CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return std::nullopt;
  const TUniqueMappedView view(::MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) return std::nullopt;
  return IsConsoleImage({static_cast<const uint8_t*>(view.Get()), static_cast<size_t>(size.QuadPart)});
}

void TCreateProcess::SetExecutable(const std::wstring& Value) { FExecutable = Value; }
std::wstring TCreateProcess::GetExecutable() { return FExecutable; }
void TCreateProcess::SetExecutableRootPath(const std::wstring& Value) { FExecutableRootPath = Value; }
std::wstring TCreateProcess::GetExecutableRootPath() { return FExecutableRootPath; }
void TCreateProcess::SetParameterString(const std::wstring& Value) { FParameterString = Value; }
std::wstring TCreateProcess::GetParameterString() { return FParameterString; }
void TCreateProcess::SetShowWindowMinimized(bool Value) { FMinimizedWindow = Value; }
bool TCreateProcess::GetShowWindowMinimized() { return FMinimizedWindow; }
void TCreateProcess::SetAllowUnsafe(bool Value) { FAllowUnsafe = Value; }
bool TCreateProcess::GetAllowUnsafe() { return FAllowUnsafe; }
bool TCreateProcess::Error() { return F_Pi.hProcess == nullptr; }
uint32_t TCreateProcess::GetProcessId() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(F_Pi.hProcess)); }

uint32_t TCreateProcess::CreateProcess() {
  const std::optional<bool> console = IsConsoleApplication(FExecutable);
  if (!console) {
    // Reported as a failed start, so that nobody waits for a process that never existed.
    DebugOutput(FExecutable + L" is not an executable");
    return ERROR_BAD_EXE_FORMAT;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  F_Pi = {};
  std::wstring commandLine = ProcessCommandLine(FExecutable, FParameterString);
  // Empty means the executable's folder, taken from the full path: a path written with forward
  // slashes has no backslash to cut at.
  FExecutableRootPath = IfThen<std::wstring>::Get(FExecutableRootPath.empty(), FolderPart(FullImagePath(FExecutable)),
                                                  FExecutableRootPath);
  // The console window Windows creates bears this title, so that it can be found.
  std::wstring title = ConsoleWindowTitle(::GetTickCount());
  if (*console) startup.lpTitle = title.data();
  // A name that cannot be resolved leaves the directory to Windows.
  const wchar_t* directory = FExecutableRootPath.empty() ? nullptr : FExecutableRootPath.c_str();
  if (!::CreateProcessW(FExecutable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, directory,
                        &startup, &F_Pi))
    return ::GetLastError();
  TUniqueKernelHandle(std::exchange(F_Pi.hThread, nullptr)).Reset();  // nothing uses the primary thread
  FConsoleTitle = *console ? title : std::wstring();
  if (!*console && FMinimizedWindow)
    DebugOutput(L"Hint: " + FExecutable + L" is not a console application and cannot be minimized");
  return 0;
}

void TCreateProcess::WaitForStartUp(HANDLE Cancel) {
  if (!F_Pi.hProcess) return;
  if (FConsoleTitle.empty())
    WaitForInputIdle(Cancel);
  else
    FindAndMinimizeConsoleWindow(Cancel);
}

bool TCreateProcess::StillStartingAfter(DWORD milliseconds, HANDLE cancel) {
  const HANDLE handles[] = {F_Pi.hProcess, cancel};
  return ::WaitForMultipleObjects(cancel ? 2 : 1, handles, FALSE, milliseconds) == WAIT_TIMEOUT;
}

// In short slices, so that a cancel request is seen at once; a program that never becomes
// idle is given up after 10 seconds.
void TCreateProcess::WaitForInputIdle(HANDLE cancel) {
  const DWORD start = ::GetTickCount();
  while (::WaitForInputIdle(F_Pi.hProcess, StartUpPass) == WAIT_TIMEOUT &&
         ::GetTickCount() - start < InputIdleTimeout && StillStartingAfter(0, cancel)) {
  }
}

void TCreateProcess::FindAndMinimizeConsoleWindow(HANDLE cancel) {
  const DWORD searchStart = ::GetTickCount();
  HWND window = nullptr;
  // Until the window appears, the process ends or 10 seconds have passed; a pass takes 200 ms.
  for (DWORD pause = StartUpPass; !window && StillStartingAfter(pause, cancel); pause = 2 * StartUpPass) {
    window = ::FindWindowW(nullptr, FConsoleTitle.c_str());
    if (!window && ::GetTickCount() - searchStart > ConsoleSearchTimeout) break;
  }
  if (window && FMinimizedWindow) ::ShowWindow(window, SW_MINIMIZE);
}

TExecutor::TExecutor(std::shared_ptr<ICreateProcess> CreateProcess, std::shared_ptr<IProcessExitWaiter> ExitMethod,
                     std::shared_ptr<IUtility> Utility) {
  CheckNotNull(CreateProcess, L"CreateProcess");
  CheckNotNull(ExitMethod, L"ExitMethod");
  CheckNotNull(Utility, L"Utility");
  FCreateProcess = std::move(CreateProcess);
  FExitMonitor = std::move(ExitMethod);
  FUtility = std::move(Utility);
}

TExecutor::~TExecutor() {
  // Before any member goes; a completion the worker queued finds the executor gone.
  FWaitWorker.reset();
}

void TExecutor::Execute(TWaitMethod WaitMethod, const TSuccessCallbackMethod& OnSuccess,
                        const TErrorCallbackMethod& OnError, bool AllowUnsafe) {
  if (FWaitFunction) throw Exception(L"An executor runs one program only");
  const std::wstring executable = FCreateProcess->GetExecutable();
  if (!AllowUnsafe && !FUtility->IsTrustedExecutableImage(executable)) throw EDigitallyUnsigned(executable);
  if (WaitMethod == TWaitMethod::wmWaitInBackground)
    FWaitFunction = [this] { WaitInBackground(); };
  else
    FWaitFunction = [this] { WaitInForeground(); };
  FWaitMethod = WaitMethod;
  FOnErrorMethod = OnError ? OnError : TErrorCallbackMethod([](uint32_t, std::exception_ptr) {});
  FOnSuccessMethod = OnSuccess ? OnSuccess : TSuccessCallbackMethod([] {});

  const TExitMonitorMethod method = FExitMonitor->GetIdentifier();
  HandExitWaiterItsParameter(method, executable);
  FLastWin32Error = FCreateProcess->CreateProcess();
  if (FLastWin32Error != 0) {
    FOnErrorMethod(FLastWin32Error, nullptr);
    return;
  }
  // GetProcessId gives the handle (the interface's old name), so it is owned and waited on as one.
  FProcess.Reset(HandleOf(FCreateProcess->GetProcessId()));
  if (method == TExitMonitorMethod::emByProcessId) FExitMonitor->SetParameter(Variant(FCreateProcess->GetProcessId()));
  FWaitFunction();
}

// Before the start, so that a waiter refusing its parameter leaves no program unwatched; the
// handle of the process-handle waiter exists only after the start.
void TExecutor::HandExitWaiterItsParameter(TExitMonitorMethod method, const std::wstring& executable) {
  switch (method) {
    case TExitMonitorMethod::emByProcessId: return;
    case TExitMonitorMethod::emByProcessName:
      FExitMonitor->SetParameter(Variant(FileNamePart(FullImagePath(executable))));
      return;
    case TExitMonitorMethod::emByProcessPath: FExitMonitor->SetParameter(Variant(FullImagePath(executable))); return;
  }
  throw Exception(L"unknown FExitMonitorMethod: update case in TExecutor.Execute if you implement new wait methods");
}

// No loop of its own: a wait nested in another would hold that one's result back until it
// ended, and keep a termination request from taking effect.
void TExecutor::WaitInForeground() { StartWaitWorker(L"Quorvel: the foreground wait"); }

void TExecutor::WaitInBackground() { StartWaitWorker(L"Quorvel: the background wait"); }

// The worker starts as soon as the process exists; the start-up wait is its first step.
void TExecutor::StartWaitWorker(const wchar_t* name) {
  // Shared only because a worker function is copyable; the worker alone holds it, and it is
  // closed when the worker ends.
  FWaitWorker.emplace(
      name,
      [this, process = std::make_shared<TUniqueKernelHandle>(std::move(FProcess)),
       self = weak_from_this()](HANDLE cancel) { WaitForProcessExit(*process, self, cancel); },
      TWorkerThread::UnboundedStop);
}

// Runs on the worker thread; the executor outlives it (its destructor joins the worker).
void TExecutor::WaitForProcessExit(const TUniqueKernelHandle& process, const std::weak_ptr<TExecutor>& self,
                                   HANDLE cancel) {
  const DWORD workerStart = ::GetTickCount();
  uint32_t code = 0;
  std::exception_ptr failure;
  try {
    FCreateProcess->WaitForStartUp(cancel);
    const bool ended = FWaitMethod == TWaitMethod::wmWaitInBackground
                           ? WaitUntilTheJobHasEnded(process.Get(), workerStart, cancel)
                           : WaitUntilTheProcessHasEnded(process.Get(), cancel);
    if (!ended) return;
    code = ExitCodeOf(process.Get());
  } catch (...) {
    DebugOutput(L"Exception in the wait: " + ExceptionMessage(std::current_exception()));
    code = FailureCodeOf(std::current_exception());
    if (!WindowsCodeOf(std::current_exception())) failure = std::current_exception();
  }
  // Only a weak reference travels: a completion never runs on a released executor.
  Application().Queue([self, code, failure] {
    if (const std::shared_ptr<TExecutor> executor = self.lock()) {
      executor->FLastWin32Error = code;
      executor->FLastFailure = failure;
      executor->PostExecute();
    }
  });
}

// The waiter is asked every 250 ms, and at once when the started program ends, so that the
// usual end is noticed within milliseconds; the first question still comes no earlier than
// 250 ms after the start.
bool TExecutor::WaitUntilTheJobHasEnded(HANDLE process, DWORD workerStart, HANDLE cancel) {
  const HANDLE handles[] = {cancel, process};
  DWORD watched = 2;
  for (;;) {
    const DWORD woken = ::WaitForMultipleObjects(watched, handles, FALSE, PollInterval);
    if (woken == WAIT_OBJECT_0) return false;
    // An ended program stays signalled: from then on only the waiter's answer counts.
    if (woken == WAIT_OBJECT_0 + 1)
      watched = 1;
    else if (woken != WAIT_TIMEOUT)
      RaiseLastOSError(L"WaitForMultipleObjects");
    const DWORD sinceStart = ::GetTickCount() - workerStart;
    if (sinceStart < PollInterval && ::WaitForSingleObject(cancel, PollInterval - sinceStart) == WAIT_OBJECT_0)
      return false;
    if (!FExitMonitor->ProcessExists()) return true;
  }
}

// The started process alone counts; once its handle is signalled the exit code is final, also
// when it is 259 (STILL_ACTIVE).
bool TExecutor::WaitUntilTheProcessHasEnded(HANDLE process, HANDLE cancel) {
  const HANDLE handles[] = {cancel, process};
  const DWORD woken = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  if (woken == WAIT_OBJECT_0) return false;
  if (woken != WAIT_OBJECT_0 + 1) RaiseLastOSError(L"WaitForMultipleObjects");
  return true;
}

void TExecutor::PostExecute() {
  try {
    if (IsSuccessExitCode(FLastWin32Error))
      FOnSuccessMethod();
    else
      FOnErrorMethod(FLastWin32Error, FLastFailure);
  } catch (const std::exception&) {
    DebugOutput(L"Exception in PostExecute: " + ExceptionMessage(std::current_exception()));
  }
}
