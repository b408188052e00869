#include "WorkerThread.h"

struct TWorkerThread::TState {
  std::wstring Name;
  TUniqueKernelHandle Cancel{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // Set as the very last thing the thread does, so that the owner can wait with a bound.
  TUniqueKernelHandle Ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // Written by the thread before it sets Ended; read by the owner after the join.
  std::exception_ptr FatalException;
};

bool CancelRequested(HANDLE Cancel) noexcept { return ::WaitForSingleObject(Cancel, 0) == WAIT_OBJECT_0; }

TWorkerThread::TWorkerThread(std::wstring Name, TWorkerFunction Function, DWORD StopTimeoutMs)
    : FState(std::make_shared<TState>()), FStopTimeoutMs(StopTimeoutMs) {
  if (!FState->Cancel || !FState->Ended) RaiseLastOSError(L"CreateEventW");
  FState->Name = std::move(Name);
  // The function lives on the thread and goes with it, so that what it holds is released there.
  FThread = std::thread([state = FState, function = std::move(Function)] { Run(*state, function); });
}

TWorkerThread::~TWorkerThread() {
  if (!FThread.joinable()) return;
  RequestCancel();
  if (WaitFor(FStopTimeoutMs)) return;
  ::OutputDebugStringW((FState->Name + L" did not end in time and was let go").c_str());
  FThread.detach();
}

void TWorkerThread::RequestCancel() noexcept { ::SetEvent(FState->Cancel.Get()); }

bool TWorkerThread::Running() const noexcept { return ::WaitForSingleObject(FState->Ended.Get(), 0) == WAIT_TIMEOUT; }

bool TWorkerThread::WaitFor(DWORD TimeoutMs) {
  if (!FThread.joinable()) return true;
  if (TimeoutMs != INFINITE && ::WaitForSingleObject(FState->Ended.Get(), TimeoutMs) != WAIT_OBJECT_0) return false;
  FThread.join();
  return true;
}

std::exception_ptr TWorkerThread::FatalException() const {
  return FThread.joinable() ? nullptr : FState->FatalException;
}

// Nothing may escape the thread: what the function raises is kept for the owner.
void TWorkerThread::Run(TState& State, const TWorkerFunction& Function) noexcept {
  try {
    Function(State.Cancel.Get());
  } catch (...) {
    State.FatalException = std::current_exception();
    ::OutputDebugStringW((State.Name + L" ended: " + ExceptionMessage(State.FatalException)).c_str());
  }
  ::SetEvent(State.Ended.Get());
}
