#pragma once
// Starting a program and waiting for its end.
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "Quorvel.Exceptions.h"
#include "Quorvel.Interfaces.Values.h"

enum class TWaitMethod { wmWaitInBackground = 0, wmWaitInForeground = 1 };

enum class TExitMonitorMethod { emByProcessId = 0, emByProcessName = 1, emByProcessPath = 2 };

// The registration names and `monitor_method` values of the exit waiters.
const wchar_t* ExitMonitorMethodName(TExitMonitorMethod method);

// The executable that Windows' signature check does not trust; the message is its path.
class EDigitallyUnsigned : public Exception {
public:
  using Exception::Exception;
};

class IProcessExitWaiter {
public:
  virtual ~IProcessExitWaiter() = default;
  virtual void SetParameter(const Variant& Value) = 0;
  virtual TExitMonitorMethod GetIdentifier() = 0;
  virtual bool ProcessExists() = 0;
};

class ICreateProcess {
public:
  virtual ~ICreateProcess() = default;
  virtual void SetExecutable(const std::wstring& Value) = 0;
  virtual std::wstring GetExecutable() = 0;
  virtual void SetExecutableRootPath(const std::wstring& Value) = 0;
  virtual std::wstring GetExecutableRootPath() = 0;
  virtual void SetParameterString(const std::wstring& Value) = 0;
  virtual std::wstring GetParameterString() = 0;
  virtual void SetShowWindowMinimized(bool Value) = 0;
  virtual bool GetShowWindowMinimized() = 0;
  virtual void SetAllowUnsafe(bool Value) = 0;
  virtual bool GetAllowUnsafe() = 0;
  virtual uint32_t CreateProcess() = 0;
  // After a start: waits until a GUI program is ready for input, or until a console program's
  // window has appeared (and minimises it when asked); returns early when the program ends or
  // `Cancel` is set. Runs off the main thread, so that the launcher keeps answering meanwhile.
  virtual void WaitForStartUp(HANDLE Cancel) = 0;
  virtual bool Error() = 0;
  // The name is the one this interface has always had, and it shadows the Windows call of the
  // same name: it carries the started process's HANDLE, cut to 32 bits (handle values fit), not
  // its identifier. 0 before a successful start.
  virtual uint32_t GetProcessId() = 0;
};

using TSuccessCallbackMethod = std::function<void()>;

// `failure` is what ended a wait when it carries no Windows code (the code is then
// ERROR_GEN_FAILURE), so that its own text can be shown instead of that code's; empty otherwise.
using TErrorCallbackMethod = std::function<void(uint32_t win32_errorcode, std::exception_ptr failure)>;

class IExecutor {
public:
  virtual ~IExecutor() = default;
  // Returns once the program has started, or after OnError when its start failed. The outcome
  // follows in a call queued to the main thread, so no wait holds back another: with
  // wmWaitInForeground when the started process has ended, with wmWaitInBackground when the exit
  // waiter says the job has. The caller keeps the executor until then; releasing it drops the
  // wait and its callback. The callbacks may run a message loop.
  virtual void Execute(TWaitMethod WaitMethod, const TSuccessCallbackMethod& OnSuccess,
                       const TErrorCallbackMethod& OnError, bool AllowUnsafe) = 0;
};

using TExecutorFactory = std::function<std::shared_ptr<IExecutor>(
    const std::shared_ptr<ICreateProcess>& CreateProcess, const std::shared_ptr<IProcessExitWaiter>& ExitMethod)>;
