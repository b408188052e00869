#include "Quorvel.Monitor.ByProcessPath.h"

#include <tlhelp32.h>

#include <algorithm>

#include "Quorvel.ProcessRules.h"
#include "Win32.h"

namespace {

constexpr const wchar_t* NotifierImageName = L"DIRROW.EXE";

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

// One entry of the process list.
struct TListedProcess {
  uint32_t Id;
  uint32_t ParentId;
  std::wstring FileName;
};

std::vector<TListedProcess> ListedProcesses() {
  const TUniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) throw Exception(L"EnumProcesses didn't find any accessible processes");
  std::vector<TListedProcess> listed;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry))
    listed.push_back({entry.th32ProcessID, entry.th32ParentProcessID,
                      std::wstring(entry.szExeFile, ::wcsnlen(entry.szExeFile, MAX_PATH))});
  return listed;
}

// The launcher's own process and, when the notifier started it, the notifier's: both may lie
// in the job's folder (the program beside them, or at a drive's root) and never end first.
std::vector<uint32_t> OwnProcesses(const std::vector<TListedProcess>& listed) {
  std::vector<uint32_t> own{::GetCurrentProcessId()};
  const auto self = std::find_if(listed.begin(), listed.end(), [&](const auto& p) { return p.Id == own.front(); });
  if (self == listed.end()) return own;
  for (const TListedProcess& process : listed)
    if (process.Id == self->ParentId && AsciiUpper(process.FileName) == NotifierImageName) own.push_back(process.Id);
  return own;
}

// The image path of a process, empty when it cannot be opened or read. The limited query
// right suffices for QueryFullProcessImageNameW (and for protected processes too).
std::wstring ImagePathOf(DWORD processId) {
  const TUniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return {};
  std::wstring buffer(32768, L'\0');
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

// Opens only processes not seen by the previous call, so that a poll costs about as much as
// listing the processes; those no longer listed are forgotten.
std::vector<uint32_t> TProcessExitByPath::GetApplicableProcessList(const std::wstring& InPath) {
  const std::wstring folder = LinguisticUpper(InPath);
  const std::vector<TListedProcess> listed = ListedProcesses();
  const std::vector<uint32_t> own = OwnProcesses(listed);
  std::map<uint32_t, TSeenProcess> seen;
  std::vector<uint32_t> result;
  for (const TListedProcess& process : listed) {
    if (std::find(own.begin(), own.end(), process.Id) != own.end()) continue;
    const auto known = FSeen.find(process.Id);
    const bool same = known != FSeen.end() && known->second.ParentId == process.ParentId &&
                      known->second.FileName == process.FileName;
    TSeenProcess& entry = seen[process.Id] =
        same ? std::move(known->second)
             : TSeenProcess{process.ParentId, process.FileName, LinguisticUpper(ImagePathOf(process.Id))};
    if (!entry.UpperImagePath.empty() && entry.UpperImagePath.starts_with(folder)) result.push_back(process.Id);
  }
  FSeen = std::move(seen);
  return result;
}

bool TProcessExitByPath::ProcessExists() { return !GetApplicableProcessList(FUpperProcessImagePath).empty(); }
