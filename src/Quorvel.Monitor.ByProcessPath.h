#pragma once
// Exit waiter that counts the job as running while any process whose image lies in the
// executable's folder, or below it, runs: it follows children a job starts there.
#include <vector>

#include "Quorvel.Interfaces.h"

class TProcessExitByPath : public IProcessExitWaiter {
public:
  // Accepts only a text with a folder part: the executable's full path.
  void SetParameter(const Variant& Value) override;
  TExitMonitorMethod GetIdentifier() override;
  bool ProcessExists() override;

  // Identifiers of the processes whose image lies in the folder `InPath` or below it.
  std::vector<uint32_t> GetApplicableProcessList(const std::wstring& InPath);

private:
  std::wstring FUpperProcessImagePath;
};
