#pragma once
// One background thread with the one way the programs stop theirs: a manual-reset cancel event
// that every wait of the thread watches, and a join with a bound.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Win32.h"

// Runs on the worker thread. `Cancel` is signalled once the owner wants the thread to end: wait
// on it together with the function's own handles, so that the request ends a wait at once.
using TWorkerFunction = std::function<void(HANDLE Cancel)>;

// Whether the cancel event handed to a worker function has been signalled; does not wait.
bool CancelRequested(HANDLE Cancel) noexcept;

class TWorkerThread {
public:
  // A stop bound that makes destruction wait for the thread however long it takes: for a
  // function that uses its owner's members, whose every wait watches the cancel event.
  static constexpr DWORD UnboundedStop = INFINITE;

  // Starts `Function` on a new thread at once. `Name` is only for the debugger's output.
  // Destruction cancels and then waits at most `StopTimeoutMs` for the thread's end.
  TWorkerThread(std::wstring Name, TWorkerFunction Function, DWORD StopTimeoutMs);
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  // Cancels and joins. A thread that has not ended within the stop bound is let go: it keeps its
  // own events and function and ends on its own; nothing of the owner may be used by it then.
  ~TWorkerThread();

  // Signals the cancel event; does not wait.
  void RequestCancel() noexcept;
  // True until the function has returned.
  bool Running() const noexcept;
  // Waits at most `TimeoutMs` (INFINITE: no bound) for the thread's end; true, and joined, when
  // it has ended.
  bool WaitFor(DWORD TimeoutMs);
  // What escaped the function; null while the thread runs or when it returned normally.
  std::exception_ptr FatalException() const;

private:
  struct TState;
  static void Run(TState& State, const TWorkerFunction& Function) noexcept;

  // Shared with the thread, so that a thread let go at destruction still has its own.
  std::shared_ptr<TState> FState;
  DWORD FStopTimeoutMs;
  std::thread FThread;
};
