#pragma once
// Exit waiter that counts the job as running while any process with the executable's file
// name runs, whoever started it.
#include "Quorvel.Interfaces.Process.h"
#include "Quorvel.Interfaces.Values.h"

class TProcessExitByName : public IProcessExitWaiter {
public:
  // Accepts only a text: the image file name, kept unchanged.
  void SetParameter(const Variant& Value) override;
  TExitMonitorMethod GetIdentifier() override;
  bool ProcessExists() override;

private:
  std::wstring FProcessImageName;
};
