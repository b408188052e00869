#pragma once
// Exit waiter that counts the job as running while any process whose image lies in the
// executable's folder, or below it, runs: it follows children a job starts there. The
// launcher itself, and the notifier that started it, never count.
#include <map>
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
  // A process seen by an earlier call. Its image path is read once: an identifier listed
  // again with the same parent and file name is taken for the same process.
  struct TSeenProcess {
    uint32_t ParentId = 0;
    std::wstring FileName;
    std::wstring UpperImagePath;  // empty when the process could not be opened or read
  };

  std::wstring FUpperProcessImagePath;
  std::map<uint32_t, TSeenProcess> FSeen;
};
