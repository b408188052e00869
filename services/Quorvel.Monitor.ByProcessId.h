#pragma once
// Exit waiter that watches the started process itself through its handle.
#include "Quorvel.Interfaces.Process.h"
#include "Quorvel.Interfaces.Values.h"

class TProcessExitByProcessId : public IProcessExitWaiter {
public:
  // Accepts only an unsigned 32-bit number: the process handle. The executor owns the handle.
  void SetParameter(const Variant& Value) override;
  TExitMonitorMethod GetIdentifier() override;
  bool ProcessExists() override;

private:
  uint64_t FProcessHandle = 0;
};
