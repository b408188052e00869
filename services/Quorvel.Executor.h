#pragma once
// Starting one program and waiting for its end: the description of the start, and the
// executor that runs it and reports the outcome to a success or error callback on the
// main thread.
#include <memory>
#include <optional>

#include "Quorvel.Interfaces.Process.h"
#include "Quorvel.Interfaces.Utility.h"
#include "Win32.h"
#include "WorkerThread.h"

// Whether the file is a console program; no value when it is not a Windows executable image.
std::optional<bool> IsConsoleApplication(const std::wstring& FileName);

class TCreateProcess : public ICreateProcess {
public:
  void SetExecutable(const std::wstring& Value) override;
  std::wstring GetExecutable() override;
  void SetExecutableRootPath(const std::wstring& Value) override;
  std::wstring GetExecutableRootPath() override;
  void SetParameterString(const std::wstring& Value) override;
  std::wstring GetParameterString() override;
  void SetShowWindowMinimized(bool Value) override;
  bool GetShowWindowMinimized() override;
  void SetAllowUnsafe(bool Value) override;
  bool GetAllowUnsafe() override;
  // 0, or the Windows error of the start; ERROR_BAD_EXE_FORMAT for a file that is not an
  // executable image, which is not started. Returns as soon as the process exists.
  uint32_t CreateProcess() override;
  // Up to 10 seconds each: the input-idle wait of a GUI program, the search for a console
  // program's window.
  void WaitForStartUp(HANDLE Cancel) override;
  bool Error() override;
  // The started process's HANDLE, not its identifier, despite the name the interface has always
  // had. Whoever waits for the process closes it.
  uint32_t GetProcessId() override;

private:
  void WaitForInputIdle(HANDLE cancel);
  void FindAndMinimizeConsoleWindow(HANDLE cancel);
  // Whether neither the process has ended nor the wait was cancelled within `milliseconds`.
  bool StillStartingAfter(DWORD milliseconds, HANDLE cancel);

  std::wstring FExecutable;
  std::wstring FExecutableRootPath;
  std::wstring FParameterString;
  bool FMinimizedWindow = false;
  bool FAllowUnsafe = false;
  PROCESS_INFORMATION F_Pi{};
  std::wstring FConsoleTitle;  // the title of a started console program's window; empty for others
};

// The Windows error an exception carries, when it carries one that is not a success code.
std::optional<uint32_t> WindowsCodeOf(std::exception_ptr error);
// The code that stands for a failure carried by an exception: its Windows error when it has
// one, else ERROR_GEN_FAILURE; never a code that would count as success.
uint32_t FailureCodeOf(std::exception_ptr error);

using TWaitFunction = std::function<void()>;

class TExecutor : public IExecutor, public std::enable_shared_from_this<TExecutor> {
public:
  TExecutor(std::shared_ptr<ICreateProcess> CreateProcess, std::shared_ptr<IProcessExitWaiter> ExitMethod,
            std::shared_ptr<IUtility> Utility);
  // Stops a wait still running without waiting for the program's end; its callback never runs.
  ~TExecutor() override;

  void Execute(TWaitMethod WaitMethod, const TSuccessCallbackMethod& OnSuccess, const TErrorCallbackMethod& OnError,
               bool AllowUnsafe) override;

private:
  void HandExitWaiterItsParameter(TExitMonitorMethod method, const std::wstring& executable);
  void WaitInForeground();
  void WaitInBackground();
  void StartWaitWorker(const wchar_t* name);
  void WaitForProcessExit(const TUniqueKernelHandle& process, const std::weak_ptr<TExecutor>& self, HANDLE cancel);
  // By the exit waiter's answer; false when the wait was cancelled.
  bool WaitUntilTheJobHasEnded(HANDLE process, DWORD workerStart, HANDLE cancel);
  // By the started process's handle; false when the wait was cancelled.
  bool WaitUntilTheProcessHasEnded(HANDLE process, HANDLE cancel);
  // Runs the callbacks, which may run a message loop.
  void PostExecute();

  TWaitFunction FWaitFunction;
  uint32_t FLastWin32Error = 0;
  std::exception_ptr FLastFailure;  // what ended the wait, when it carries no Windows code
  TErrorCallbackMethod FOnErrorMethod;
  TSuccessCallbackMethod FOnSuccessMethod;
  std::shared_ptr<ICreateProcess> FCreateProcess;
  std::shared_ptr<IProcessExitWaiter> FExitMonitor;
  std::shared_ptr<IUtility> FUtility;
  TWaitMethod FWaitMethod = TWaitMethod::wmWaitInBackground;
  TUniqueKernelHandle FProcess;  // the started process until a wait takes it over
  // Waits for the program's start-up and then for its end, and queues the outcome to the main
  // thread. It uses this executor's members, so it is stopped without a bound; every wait of it
  // watches its cancel event, so that the stop takes a moment.
  std::optional<TWorkerThread> FWaitWorker;
};
