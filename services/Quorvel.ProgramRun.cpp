/*
 * Builds executors from the global container. MakeExecutor resolves the exit waiter registered
 * under the given method name and a process creator, fills the creator from a TProgramStart and
 * hands both to the executor factory. StartBatch uses it with the process-handle waiter and starts
 * the run at once.
 */
#include "Quorvel.ProgramRun.h"

#include "Container.h"
#include "Quorvel.BatchText.h"

std::shared_ptr<IExecutor> MakeExecutor(const TProgramStart& start, const std::wstring& monitorMethod) {
  auto& container = GlobalContainer();
  const auto waiter = container.Resolve<IProcessExitWaiter>(monitorMethod);
  const auto process = container.Resolve<ICreateProcess>();
  process->SetExecutable(start.Executable);
  process->SetExecutableRootPath(start.Folder);
  process->SetParameterString(start.Parameters);
  process->SetShowWindowMinimized(start.Minimized);
  // The factory builds the executor from this creator and waiter, so the settings made above are
  // the ones the run uses.
  return (*container.Resolve<TExecutorFactory>())(process, waiter);
}

std::shared_ptr<IExecutor> StartBatch(const std::wstring& interpreter, const std::wstring& batchFile,
                                      const std::wstring& folder, bool minimized,
                                      const TSuccessCallbackMethod& OnSuccess, const TErrorCallbackMethod& OnError) {
  // The form the job scripts use: the interpreter strips the outer quotes and runs exactly the
  // file, whatever separators (",;=") or brackets its name holds.
  const auto executor = MakeExecutor({interpreter, folder, BatchFileParameters(batchFile), minimized},
                                     ExitMonitorMethodName(TExitMonitorMethod::emByProcessId));
  executor->Execute(TWaitMethod::wmWaitInForeground, OnSuccess, OnError, true);
  return executor;
}
