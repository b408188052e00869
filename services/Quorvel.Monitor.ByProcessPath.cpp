#include "Quorvel.Monitor.ByProcessPath.h"

#include <psapi.h>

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

// The image path, empty when it cannot be read. The limited query right suffices for
// QueryFullProcessImageNameW (and for protected processes too).
std::wstring ImagePathOf(HANDLE process) {
  std::wstring buffer(32768, L'\0');
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!::QueryFullProcessImageNameW(process, 0, buffer.data(), &length)) return {};
  return buffer.substr(0, length);
}

// The image paths compared: upper-cased, in the form without a device prefix.
std::wstring ComparableImagePath(const std::wstring& path) { return LinguisticUpper(WithoutDevicePrefix(path)); }

// The launcher's program file and the notifier's beside it: any instance of them (this one, a
// permanent launcher for drives, the notifier) may lie in the job's folder and never ends first.
std::vector<std::wstring> OwnProgramImages() {
  const std::wstring own = ComparableImagePath(ImagePathOf(::GetCurrentProcess()));
  if (own.empty()) return {};
  return {own, FolderPart(own) + NotifierImageName};
}

}  // namespace

void TProcessExitByPath::SetParameter(const Variant& Value) {
  const std::wstring* path = std::get_if<std::wstring>(&Value);
  if (!path) throw Exception(L"Value must be a string");
  FUpperProcessImagePath = LinguisticUpper(FolderPart(WithoutDevicePrefix(*path)));
  if (FUpperProcessImagePath.empty()) throw Exception(L"TProcessExitByPath needs a full image name with path");
}

TExitMonitorMethod TProcessExitByPath::GetIdentifier() { return TExitMonitorMethod::emByProcessPath; }

// Opens only processes it has not seen, so that a poll costs about one process listing. A
// process that cannot be watched (opened to wait for it) is read at every call; one that
// cannot be opened at all is skipped.
std::vector<uint32_t> TProcessExitByPath::GetApplicableProcessList(const std::wstring& InPath) {
  const std::wstring folder = ComparableImagePath(InPath);
  if (!FOwnPrograms) FOwnPrograms = OwnProgramImages();
  const auto inFolder = [&](const std::wstring& upperImage) {
    return !upperImage.empty() && upperImage.starts_with(folder) &&
           std::find(FOwnPrograms->begin(), FOwnPrograms->end(), upperImage) == FOwnPrograms->end();
  };
  ForgetEndedProcesses();
  std::map<uint32_t, TSeenProcess> seen;
  std::vector<uint32_t> result;
  for (const DWORD id : AllProcessIds()) {
    if (id == ::GetCurrentProcessId()) continue;
    if (const auto known = FSeen.find(id); known != FSeen.end()) {
      if (inFolder(known->second.UpperImagePath)) result.push_back(id);
      seen.insert(FSeen.extract(known));
      continue;
    }
    TUniqueKernelHandle watched(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id));
    // An ended process may still be listed while someone holds it open.
    if (watched && ::WaitForSingleObject(watched.Get(), 0) != WAIT_TIMEOUT) continue;
    const TUniqueKernelHandle queried(watched ? nullptr : ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!watched && !queried) continue;
    std::wstring image = ComparableImagePath(ImagePathOf(watched ? watched.Get() : queried.Get()));
    if (inFolder(image)) result.push_back(id);
    if (watched) seen.emplace(id, TSeenProcess{std::move(watched), std::move(image)});
  }
  FSeen = std::move(seen);
  return result;
}

// Closes the handles of processes that have ended, a few dozen per wait, so that their
// identifiers may go to new processes again and are read anew then.
void TProcessExitByPath::ForgetEndedProcesses() {
  std::vector<uint32_t> ids;
  std::vector<HANDLE> handles;
  for (const auto& [id, process] : FSeen) {
    ids.push_back(id);
    handles.push_back(process.Process.Get());
  }
  for (size_t first = 0; first < handles.size();) {
    const DWORD count = static_cast<DWORD>(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, handles.size() - first));
    const DWORD woken = ::WaitForMultipleObjects(count, handles.data() + first, FALSE, 0);
    if (woken >= WAIT_OBJECT_0 + count) {
      first += count;  // none of these has ended (or the wait failed: they are checked next time)
      continue;
    }
    const size_t ended = first + (woken - WAIT_OBJECT_0);
    FSeen.erase(ids[ended]);
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(ended));
    handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(ended));
  }
}

bool TProcessExitByPath::ProcessExists() { return !GetApplicableProcessList(FUpperProcessImagePath).empty(); }
