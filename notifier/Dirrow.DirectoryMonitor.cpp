#include "Dirrow.DirectoryMonitor.h"

#include <windows.h>

#include "Quorvel.Exceptions.h"
#include "Win32.h"

namespace {

// Created files, deleted or renamed ones, written ones and changed creation times; neither
// directory names, attributes, sizes alone, access times nor security.
constexpr DWORD ChangeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;

}  // namespace

struct TChangeDirectoryNotifier::TState {
  std::wstring Directory;
  ChangeDirectoryNotificationCallback Callback;
  // One writer each: the owner's thread cancels, the monitor thread runs.
  std::atomic<bool> CancelRequest{false};
  std::atomic<bool> IsRunning{false};
  // Written by the monitor thread before it ends; read by the owner after the join.
  std::exception_ptr FatalException;
  // Set as the very last thing the thread does, so that the owner can wait with a timeout.
  TUniqueKernelHandle Ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

TChangeDirectoryNotifier::TChangeDirectoryNotifier(std::wstring MonitoredDirectory,
                                                   ChangeDirectoryNotificationCallback Callback)
    : FState(std::make_shared<TState>()) {
  if (!FState->Ended) RaiseLastOSError(L"CreateEventW");
  FState->Directory = std::move(MonitoredDirectory);
  FState->Callback = std::move(Callback);
  FThread = std::thread([state = FState] { Execute(*state); });
}

TChangeDirectoryNotifier::~TChangeDirectoryNotifier() {
  RequestCancelling();
  if (WaitFor(StopTimeoutMs)) return;
  ::OutputDebugStringW(L"Dirrow: the directory monitor did not end in time and was let go");
  FThread.detach();
}

void TChangeDirectoryNotifier::RequestCancelling() { FState->CancelRequest = true; }

bool TChangeDirectoryNotifier::IsRunning() const { return FState->IsRunning; }

bool TChangeDirectoryNotifier::WaitFor(uint32_t timeoutMs) {
  if (!FThread.joinable()) return true;
  if (::WaitForSingleObject(FState->Ended.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
  FThread.join();
  return true;
}

std::exception_ptr TChangeDirectoryNotifier::FatalException() const {
  return FThread.joinable() ? nullptr : FState->FatalException;
}

// Runs on the monitor thread. Nothing may escape it: an error ends the watch and is kept.
void TChangeDirectoryNotifier::Execute(TState& State) {
  try {
    const TUniqueChangeNotification handle(
        ::FindFirstChangeNotificationW(State.Directory.c_str(), FALSE, ChangeFilter));
    if (!handle) throw Exception(L"Cannot obtain handle for directory monitoring from FindFirstChangeNotification");
    State.IsRunning = true;
    do {
      const DWORD woken = ::WaitForSingleObject(handle.Get(), WaitIntervalMs);
      if (woken == WAIT_OBJECT_0)
        NotifyChange(State, handle.Get(), 0);
      else if (woken != WAIT_TIMEOUT)
        RaiseLastOSError(L"WaitForSingleObject");
    } while (!State.CancelRequest);
  } catch (...) {
    State.FatalException = std::current_exception();
    ::OutputDebugStringW((L"Dirrow: the directory monitor ended: " + ExceptionMessage(State.FatalException)).c_str());
  }
  // The handle is closed by now, whether the loop ended on request or by an error.
  State.IsRunning = false;
  ::SetEvent(State.Ended.Get());
}

// Re-arms until the burst is over and only then calls back: a change that comes after the
// last re-arm signals the handle again, so whatever the callback's receiver reads later, no
// change goes unreported. A burst ends when no change came for BurstSettleMs (one save of a
// file is several changes), and after BurstLimitMs at the latest, so that a stream of changes
// is still reported.
void TChangeDirectoryNotifier::NotifyChange(TState& State, void* ChangeHandle, int32_t Value) {
  const DWORD start = ::GetTickCount();
  do {
    if (!::FindNextChangeNotification(ChangeHandle)) RaiseLastOSError(L"FindNextChangeNotification");
  } while (!State.CancelRequest && ::GetTickCount() - start < BurstLimitMs &&
           ::WaitForSingleObject(ChangeHandle, BurstSettleMs) == WAIT_OBJECT_0);
  if (!State.CancelRequest && State.Callback) State.Callback(Value);
}
