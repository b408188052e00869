/*
 * Runs a log summary read on a worker thread and hands its outcome to the window's thread. The
 * thread stores the log or the caught exception under the lock, marks it done, then posts the
 * message, whose handler checks Done before calling Take.
 */
#include "Dirrow.LogSummaryRead.h"

#include <utility>

namespace Dirrow {

TLogSummaryRead::TLogSummaryRead(HWND Window, UINT Message, std::function<TLogSummary(HANDLE Cancel)> Read,
                                 DWORD StopTimeoutMs)
    : FThread(
          L"Dirrow.LogSummaryRead",
          [result = FResult, Window, Message, Read = std::move(Read)](HANDLE Cancel) {
            TLogSummary log;
            std::exception_ptr error;
            try {
              log = Read(Cancel);
            } catch (...) {
              error = std::current_exception();
            }
            {
              const std::lock_guard<std::mutex> lock(result->Lock);
              result->Log = std::move(log);
              result->Error = error;
              result->Done = true;
            }
            ::PostMessageW(Window, Message, 0, 0);
          },
          StopTimeoutMs) {}

bool TLogSummaryRead::Done() const {
  const std::lock_guard<std::mutex> lock(FResult->Lock);
  return FResult->Done;
}

TLogSummary TLogSummaryRead::Take() {
  const std::lock_guard<std::mutex> lock(FResult->Lock);
  if (FResult->Error) std::rethrow_exception(FResult->Error);
  // Moved out, so a second Take returns an empty summary.
  return std::move(FResult->Log);
}

}  // namespace Dirrow
