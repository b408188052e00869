#pragma once
// Starting a job's program or a batch through the executor the container builds, watched by the
// exit waiter registered for the way its end is seen.
#include <memory>
#include <string>

#include "Quorvel.Interfaces.Process.h"

// Where and how a program starts.
struct TProgramStart {
  std::wstring Executable;
  std::wstring Folder;
  std::wstring Parameters;
  bool Minimized = false;
};

// An executor for `start` whose end the exit waiter registered as `monitorMethod` watches.
std::shared_ptr<IExecutor> MakeExecutor(const TProgramStart& start, const std::wstring& monitorMethod);

// Starts `batchFile` through the command interpreter `interpreter` in `folder`, watched by its
// process handle, and returns its executor, which the caller keeps until the outcome has come:
// OnSuccess, or OnError with the start's Windows error (before this returns) or the batch's exit
// code (in a call queued to the main thread once the batch has ended).
std::shared_ptr<IExecutor> StartBatch(const std::wstring& interpreter, const std::wstring& batchFile,
                                      const std::wstring& folder, bool minimized,
                                      const TSuccessCallbackMethod& OnSuccess, const TErrorCallbackMethod& OnError);
