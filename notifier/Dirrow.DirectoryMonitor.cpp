#include "Dirrow.DirectoryMonitor.h"

#include <atomic>
#include <exception>

#include "Quorvel.Exceptions.h"

namespace {

// Created files, deleted or renamed ones, written ones and changed creation times; neither
// directory names, attributes, sizes alone, access times nor security.
constexpr DWORD ChangeFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;

// An error raised by the change callback: a fault of the receiver, which watching again would
// only repeat.
struct TCallbackFailed : std::exception {
  explicit TCallbackFailed(std::exception_ptr error) : Error(std::move(error)) {}
  std::exception_ptr Error;
};

}  // namespace

struct TChangeDirectoryNotifier::TWatch {
  TWatch(std::wstring directory, ChangeDirectoryNotificationCallback callback, ChangeDirectoryFailureCallback failed)
      : Directory(std::move(directory)), Callback(std::move(callback)), Failed(std::move(failed)) {}

  const std::wstring Directory;
  const ChangeDirectoryNotificationCallback Callback;
  const ChangeDirectoryFailureCallback Failed;
  // Written only by the monitor thread, read by the owner.
  std::atomic<bool> IsRunning{false};
};

TChangeDirectoryNotifier::TChangeDirectoryNotifier(std::wstring MonitoredDirectory,
                                                   ChangeDirectoryNotificationCallback Callback,
                                                   ChangeDirectoryFailureCallback Failed)
    : FWatch(std::make_shared<TWatch>(std::move(MonitoredDirectory), std::move(Callback), std::move(Failed))),
      FThread(
          L"Dirrow: the directory monitor", [watch = FWatch](HANDLE cancel) { Execute(*watch, cancel); },
          StopTimeoutMs) {}

void TChangeDirectoryNotifier::RequestCancelling() { FThread.RequestCancel(); }

bool TChangeDirectoryNotifier::IsRunning() const { return FWatch->IsRunning; }

bool TChangeDirectoryNotifier::WaitFor(uint32_t timeoutMs) { return FThread.WaitFor(timeoutMs); }

std::exception_ptr TChangeDirectoryNotifier::FatalException() const { return FThread.FatalException(); }

// Runs on the monitor thread until the cancel event is set. A failed watch is set up again
// after a pause; when that fails MaxRewatches times in a row, or the callback raises, the error
// is reported once and kept by the thread.
void TChangeDirectoryNotifier::Execute(TWatch& Watch, HANDLE Cancel) {
  int failures = 0;
  for (;;) {
    try {
      WatchOnce(Watch, Cancel, failures > 0, failures);
      return;
    } catch (const TCallbackFailed& failed) {
      if (Watch.Failed) Watch.Failed(ExceptionMessage(failed.Error));
      std::rethrow_exception(failed.Error);
    } catch (...) {
      if (++failures > MaxRewatches) {
        if (Watch.Failed) Watch.Failed(ExceptionMessage(std::current_exception()));
        throw;
      }
    }
    if (::WaitForSingleObject(Cancel, RewatchPauseMs) != WAIT_TIMEOUT) return;
  }
}

void TChangeDirectoryNotifier::WatchOnce(TWatch& Watch, HANDLE Cancel, bool afterFailure, int& failures) {
  const TUniqueChangeNotification handle(::FindFirstChangeNotificationW(Watch.Directory.c_str(), FALSE, ChangeFilter));
  if (!handle) throw Exception(L"Cannot obtain handle for directory monitoring from FindFirstChangeNotification");
  // False again before the handle is closed, whether the loop ends on request or by an error.
  struct TRunning {
    std::atomic<bool>& Flag;
    explicit TRunning(std::atomic<bool>& flag) : Flag(flag) { Flag = true; }
    ~TRunning() { Flag = false; }
  } running(Watch.IsRunning);
  if (afterFailure) NotifyChange(Watch, handle.Get(), Cancel, 0);
  // The cancel event first: when both are set, the request wins.
  const HANDLE handles[] = {Cancel, handle.Get()};
  for (;;) {
    const DWORD woken = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0) return;
    if (woken != WAIT_OBJECT_0 + 1) RaiseLastOSError(L"WaitForMultipleObjects");
    NotifyChange(Watch, handle.Get(), Cancel, 0);
    failures = 0;
  }
}

// Re-arms until the burst is over and only then calls back: a change that comes after the
// last re-arm signals the handle again, so whatever the callback's receiver reads later, no
// change goes unreported. A burst ends when no change came for BurstSettleMs (one save of a
// file is several changes, an editor may save several times), and after BurstLimitMs at the
// latest, so that a stream of changes is still reported.
void TChangeDirectoryNotifier::NotifyChange(TWatch& Watch, HANDLE ChangeHandle, HANDLE Cancel, int32_t Value) {
  const DWORD start = ::GetTickCount();
  const HANDLE handles[] = {Cancel, ChangeHandle};
  do {
    if (!::FindNextChangeNotification(ChangeHandle)) RaiseLastOSError(L"FindNextChangeNotification");
  } while (::GetTickCount() - start < BurstLimitMs &&
           ::WaitForMultipleObjects(2, handles, FALSE, BurstSettleMs) == WAIT_OBJECT_0 + 1);
  if (CancelRequested(Cancel) || !Watch.Callback) return;
  try {
    Watch.Callback(Value);
  } catch (...) {
    throw TCallbackFailed(std::current_exception());
  }
}
