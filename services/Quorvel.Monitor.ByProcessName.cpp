/*
 * Decides whether any process with the stored image file name is running. It walks a Toolhelp
 * process snapshot and compares each entry's name with the ASCII upper-cased stored name through
 * ImageNameMatches. SetParameter must have stored the name first.
 */
#include "Quorvel.Monitor.ByProcessName.h"

#include <tlhelp32.h>

#include "Quorvel.ProcessRules.h"
#include "Win32.h"

void TProcessExitByName::SetParameter(const Variant& Value) {
  const std::wstring* name = std::get_if<std::wstring>(&Value);
  if (!name) throw Exception(L"Value must be a string");
  FProcessImageName = *name;
}

TExitMonitorMethod TProcessExitByName::GetIdentifier() { return TExitMonitorMethod::emByProcessName; }

bool TProcessExitByName::ProcessExists() {
  // An empty name, including one never set, answers false without taking a snapshot.
  if (FProcessImageName.empty()) return false;
  // A snapshot that cannot be taken answers false: the job counts as ended.
  const TUniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  const std::wstring wanted = AsciiUpper(FProcessImageName);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
    const std::wstring image(entry.szExeFile, ::wcsnlen(entry.szExeFile, MAX_PATH));
    found = found || ImageNameMatches(image, wanted);
  }
  return found;
}
