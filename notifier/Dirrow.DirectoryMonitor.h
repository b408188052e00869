#pragma once
// A worker thread that watches one directory (not its subdirectories) for created, deleted,
// renamed and written files, and calls back once after each burst of changes. It reports that
// something changed, not what. A watch that fails is set up again a few times; when it cannot
// be, the thread says so once and ends.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "WorkerThread.h"

// Called on the monitor's thread, always with 0. It must only hand work to the main thread.
using ChangeDirectoryNotificationCallback = std::function<void(int32_t)>;
// Called on the monitor's thread once, when the watch has ended for good by an error: the
// directory could not be watched again, or the change callback raised. It must only hand work
// to the main thread.
using ChangeDirectoryFailureCallback = std::function<void(const std::wstring& reason)>;

class TChangeDirectoryNotifier {
public:
  // A burst of changes (an editor saving again and again) ends when none came for this long, or
  // after the limit at the latest; it is the one wait between a change and the reload it causes.
  static constexpr uint32_t BurstSettleMs = 400;
  static constexpr uint32_t BurstLimitMs = 3000;
  // A watch that failed is set up again after this pause, as often as this in a row; a change
  // reported in between starts the count anew.
  static constexpr uint32_t RewatchPauseMs = 1000;
  static constexpr int MaxRewatches = 5;
  // How long destruction waits for the thread: a callback that only queues work.
  static constexpr uint32_t StopTimeoutMs = 2000;

  // Starts the thread at once.
  TChangeDirectoryNotifier(std::wstring MonitoredDirectory, ChangeDirectoryNotificationCallback Callback,
                           ChangeDirectoryFailureCallback Failed = {});
  // Requests cancelling itself and joins the thread. A thread stuck in its callback longer than
  // StopTimeoutMs is let go: it keeps its own directory, flag and callback and ends on its own.
  ~TChangeDirectoryNotifier() = default;

  // Does not wait.
  void RequestCancelling();
  // True while the watch loop runs.
  bool IsRunning() const;
  // Waits at most `timeoutMs` for the thread's end; true (and joined) when it has ended.
  bool WaitFor(uint32_t timeoutMs);
  // What ended the thread early (the directory could not be watched again, the callback
  // raised); null while the thread runs or when it ended on request.
  std::exception_ptr FatalException() const;

private:
  struct TWatch;
  static void Execute(TWatch& Watch, HANDLE Cancel);
  // One watch, until cancelled (returns) or failed (throws); `afterFailure` reports a change at
  // once, since changes may have gone unseen while nothing watched.
  static void WatchOnce(TWatch& Watch, HANDLE Cancel, bool afterFailure, int& failures);
  static void NotifyChange(TWatch& Watch, HANDLE ChangeHandle, HANDLE Cancel, int32_t Value);

  // Shared with the thread, so that a thread let go at destruction still has its own.
  std::shared_ptr<TWatch> FWatch;
  TWorkerThread FThread;
};
