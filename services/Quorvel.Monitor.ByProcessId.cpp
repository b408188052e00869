#include "Quorvel.Monitor.ByProcessId.h"

#include "Quorvel.Exceptions.h"
void TProcessExitByProcessId::SetParameter(const Variant& Value) {
  const uint32_t* handle = std::get_if<uint32_t>(&Value);
  if (!handle) throw Exception(L"Value must be a numeric process ID");
  FProcessHandle = *handle;
}

TExitMonitorMethod TProcessExitByProcessId::GetIdentifier() { return TExitMonitorMethod::emByProcessId; }

bool TProcessExitByProcessId::ProcessExists() {
  if (FProcessHandle == 0) throw EArgumentException(L"FProcessHandle");
  // A failed wait (a handle no longer valid) counts as ended, like a signalled one.
  return ::WaitForSingleObject(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(FProcessHandle)), 0) == WAIT_TIMEOUT;
}
