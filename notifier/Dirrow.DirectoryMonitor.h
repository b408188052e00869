#pragma once
// A worker thread that watches one directory (not its subdirectories) for created, deleted,
// renamed and written files, and calls back once after each burst of changes. It reports that
// something changed, not what.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Called on the monitor's thread, always with 0. It must only hand work to the main thread.
using ChangeDirectoryNotificationCallback = std::function<void(int32_t)>;

class TChangeDirectoryNotifier {
public:
  // How long a wait lasts before the thread looks at the cancel request again.
  static constexpr uint32_t WaitIntervalMs = 100;
  // A burst of changes ends when none came for this long, or after the limit at the latest.
  static constexpr uint32_t BurstSettleMs = 100;
  static constexpr uint32_t BurstLimitMs = 1000;
  // How long destruction waits for the thread: one wait plus a callback that only queues work.
  static constexpr uint32_t StopTimeoutMs = 2000;

  // Starts the thread at once.
  TChangeDirectoryNotifier(std::wstring MonitoredDirectory, ChangeDirectoryNotificationCallback Callback);
  TChangeDirectoryNotifier(const TChangeDirectoryNotifier&) = delete;
  TChangeDirectoryNotifier& operator=(const TChangeDirectoryNotifier&) = delete;
  // Requests cancelling itself and joins the thread. A thread stuck in its callback longer than
  // StopTimeoutMs is let go: it keeps its own directory, flags and callback and ends on its own.
  ~TChangeDirectoryNotifier();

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
  struct TState;
  static void Execute(TState& State);
  static void NotifyChange(TState& State, void* ChangeHandle, int32_t Value);

  // Shared with the thread, so that a thread let go at destruction still has its own.
  std::shared_ptr<TState> FState;
  std::thread FThread;
};
