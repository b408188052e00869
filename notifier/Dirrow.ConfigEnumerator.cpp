/*
 * Lists the *.yaml files of the configuration directory with FindFirstFileW and FindNextFileW,
 * skipping directories. Each file's base name is returned with its last write time and its size,
 * each joined into a 64-bit value, so that SameContent can compare them.
 */
#include "Dirrow.ConfigEnumerator.h"

#include "Win32.h"

namespace Dirrow {

namespace {

uint64_t Join(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace

std::vector<TConfigurationFile> TConfigEnumerator::GetConfigurationFiles(const std::shared_ptr<ISettings>& Settings) {
  std::vector<TConfigurationFile> files;
  const std::wstring pattern = Settings->GetConfigDirectory() + L"*.yaml";
  WIN32_FIND_DATAW data{};
  const TUniqueFindHandle search(::FindFirstFileW(pattern.c_str(), &data));
  if (!search) {
    const DWORD error = ::GetLastError();
    // A missing directory or no match gives an empty list; any other search failure raises.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return files;
    RaiseLastOSError(L"FindFirstFileW");
  }
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::wstring name = data.cFileName;
    // The search also matches 8.3 short names; only a real ".yaml" ending counts.
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || _wcsicmp(name.c_str() + dot, L".yaml") != 0) continue;
    files.push_back({name.substr(0, dot), Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime),
                     Join(data.nFileSizeHigh, data.nFileSizeLow)});
  } while (::FindNextFileW(search.Get(), &data));
  return files;
}

}  // namespace Dirrow
