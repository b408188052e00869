#include "Quorvel.Monitor.ByProcessPath.h"

#include <psapi.h>

#include "Quorvel.ProcessRules.h"
#include "Win32.h"

namespace {

// Upper case by the user's locale with linguistic casing, as paths are compared here.
std::wstring LinguisticUpper(const std::wstring& text) {
  if (text.empty()) return text;
  const DWORD flags = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;
  const int length =
      ::LCMapStringW(LOCALE_USER_DEFAULT, flags, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) RaiseLastOSError(L"LCMapStringW");
  std::wstring upper(static_cast<size_t>(length), L'\0');
  ::LCMapStringW(LOCALE_USER_DEFAULT, flags, text.c_str(), static_cast<int>(text.size()), upper.data(), length);
  return upper;
}

// Every process identifier; the buffer grows until the list fits, so that no process is
// left out on a machine that runs many.
std::vector<DWORD> AllProcessIds() {
  std::vector<DWORD> ids(1024);
  for (;;) {
    const DWORD capacity = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    DWORD used = 0;
    if (!::EnumProcesses(ids.data(), capacity, &used))
      throw Exception(L"EnumProcesses didn't find any accessible processes");
    if (used < capacity) {
      ids.resize(used / sizeof(DWORD));
      return ids;
    }
    ids.resize(ids.size() * 2);
  }
}

// The image path of a process, empty when it cannot be opened or read. The limited query
// right suffices for QueryFullProcessImageNameW (and for protected processes too).
std::wstring ImagePathOf(DWORD processId, std::wstring& buffer) {
  const TUniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return {};
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!::QueryFullProcessImageNameW(process.Get(), 0, buffer.data(), &length)) return {};
  return buffer.substr(0, length);
}

}  // namespace

void TProcessExitByPath::SetParameter(const Variant& Value) {
  const std::wstring* path = std::get_if<std::wstring>(&Value);
  if (!path) throw Exception(L"Value must be a string");
  FUpperProcessImagePath = LinguisticUpper(FolderPart(*path));
  if (FUpperProcessImagePath.empty()) throw Exception(L"TProcessExitByPath needs a full image name with path");
}

TExitMonitorMethod TProcessExitByPath::GetIdentifier() { return TExitMonitorMethod::emByProcessPath; }

std::vector<uint32_t> TProcessExitByPath::GetApplicableProcessList(const std::wstring& InPath) {
  const std::wstring folder = LinguisticUpper(InPath);
  std::vector<uint32_t> result;
  std::wstring buffer(32768, L'\0');
  for (const DWORD id : AllProcessIds()) {
    const std::wstring image = ImagePathOf(id, buffer);
    if (!image.empty() && LinguisticUpper(image).starts_with(folder)) result.push_back(id);
  }
  return result;
}

bool TProcessExitByPath::ProcessExists() { return !GetApplicableProcessList(FUpperProcessImagePath).empty(); }
