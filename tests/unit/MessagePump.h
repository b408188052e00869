#pragma once
// Pumping the test thread's messages while waiting for work queued to the main thread.
// Tests that need the queue call Application().Initialize first.
#include <windows.h>

#include <functional>

#include "Forms.h"

// Dispatches messages until `done` holds or `timeoutMs` have passed; returns done().
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start >= timeoutMs) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Application().ProcessMessages();
  }
  return true;
}

// Dispatches messages for the given time.
inline void PumpFor(DWORD milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
}
