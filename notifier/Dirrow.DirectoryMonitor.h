#pragma once
// A worker thread that watches one directory (not its subdirectories) for created, deleted,
// renamed and written files, and calls back once after each burst of changes. It reports that
// something changed, not what.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "WorkerThread.h"

// Called on the monitor's thread, always with 0. It must only hand work to the main thread.
using ChangeDirectoryNotificationCallback = std::function<void(int32_t)>;

class TChangeDirectoryNotifier {
public:
  // A burst of changes ends when none came for this long, or after the limit at the latest.
  static constexpr uint32_t BurstSettleMs = 100;
  static constexpr uint32_t BurstLimitMs = 1000;
  // How long destruction waits for the thread: a callback that only queues work.
  static constexpr uint32_t StopTimeoutMs = 2000;

  // Starts the thread at once.
  TChangeDirectoryNotifier(std::wstring MonitoredDirectory, ChangeDirectoryNotificationCallback Callback);
  // Requests cancelling itself and joins the thread. A thread stuck in its callback longer than
  // StopTimeoutMs is let go: it keeps its own directory, flag and callback and ends on its own.
  ~TChangeDirectoryNotifier() = default;

  // Does not wait.
  void RequestCancelling();
  // True while the watch loop runs.
  bool IsRunning() const;
  // Waits at most `timeoutMs` for the thread's end; true (and joined) when it has ended.
  bool WaitFor(uint32_t timeoutMs);
  // What ended the thread early (the directory could not be watched, the callback raised);
  // null while the thread runs or when it ended on request.
  std::exception_ptr FatalException() const;

private:
  struct TWatch;
  static void Execute(TWatch& Watch, HANDLE Cancel);
  static void NotifyChange(TWatch& Watch, HANDLE ChangeHandle, HANDLE Cancel, int32_t Value);

  // Shared with the thread, so that a thread let go at destruction still has its own.
  std::shared_ptr<TWatch> FWatch;
  TWorkerThread FThread;
};
