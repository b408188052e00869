#pragma once
// A read of the log's summary on a thread of its own, for a window that must not wait for the
// file: once the read has ended, a message is posted to the window, whose handler takes what was
// read.
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "Dirrow.LogSummary.h"
#include "WorkerThread.h"

namespace Dirrow {

class TLogSummaryRead {
public:
  // Starts `Read` on its thread; `Message` goes to `Window` when it has ended, with or without an
  // error. Destruction cancels the read and waits at most `StopTimeoutMs` for its thread.
  TLogSummaryRead(HWND Window, UINT Message, std::function<TLogSummary(HANDLE Cancel)> Read, DWORD StopTimeoutMs);

  bool Done() const;
  // Once done: what was read, or the read's error thrown.
  TLogSummary Take();

private:
  struct TResult {
    mutable std::mutex Lock;
    bool Done = false;
    TLogSummary Log;
    std::exception_ptr Error;
  };
  std::shared_ptr<TResult> FResult = std::make_shared<TResult>();
  // Last: stopped before the rest goes.
  TWorkerThread FThread;
};

}  // namespace Dirrow
