#pragma once
// Exit waiter that counts the job as running while any process whose image lies in the
// executable's folder, or below it, runs: it follows children a job starts there. No instance
// of the launcher's program file, nor of the notifier's beside it, ever counts.
#include <map>
#include <optional>
#include <vector>

#include "Quorvel.Interfaces.Process.h"
#include "Quorvel.Interfaces.Values.h"
#include "Win32.h"

class TProcessExitByPath : public IProcessExitWaiter {
public:
  // Accepts only a text with a folder part: the executable's full path, also in the "\\?\" or
  // "\\.\" form.
  void SetParameter(const Variant& Value) override;
  TExitMonitorMethod GetIdentifier() override;
  bool ProcessExists() override;

  // Identifiers of the processes whose image lies in the folder `InPath` or below it (device
  // prefixes left out on both sides).
  std::vector<uint32_t> GetApplicableProcessList(const std::wstring& InPath);

private:
  // A process opened by an earlier call, with its image path read once. The handle keeps
  // Windows from giving its identifier to another process, so the identifier listed again
  // is the same process for as long as the handle is open.
  struct TSeenProcess {
    TUniqueKernelHandle Process;
    std::wstring UpperImagePath;
  };

  void ForgetEndedProcesses();

  std::wstring FUpperProcessImagePath;
  std::map<uint32_t, TSeenProcess> FSeen;
  std::optional<std::vector<std::wstring>> FOwnPrograms;
};
