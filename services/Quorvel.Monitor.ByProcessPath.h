#pragma once
// Exit waiter that counts the job as running while any process whose image lies in the
// executable's folder, or below it, runs: it follows children a job starts there. The
// launcher itself, and the notifier that started it, never count.
#include <map>
#include <optional>
#include <vector>

#include "Quorvel.Interfaces.h"
#include "Win32.h"

class TProcessExitByPath : public IProcessExitWaiter {
public:
  // Accepts only a text with a folder part: the executable's full path.
  void SetParameter(const Variant& Value) override;
  TExitMonitorMethod GetIdentifier() override;
  bool ProcessExists() override;

  // Identifiers of the processes whose image lies in the folder `InPath` or below it.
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
  std::optional<std::vector<uint32_t>> FOwnProcesses;
};
