#include "Dirrow.ConfigEnumerator.h"

#include "Win32.h"

namespace Dirrow {

std::vector<std::wstring> TConfigEnumerator::GetConfigurationNames(const std::shared_ptr<ISettings>& Settings) {
  std::vector<std::wstring> names;
  const std::wstring pattern = Settings->GetConfigDirectory() + L"*.yaml";
  WIN32_FIND_DATAW data{};
  const TUniqueFindHandle search(::FindFirstFileW(pattern.c_str(), &data));
  if (!search) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return names;
    RaiseLastOSError(L"FindFirstFileW");
  }
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::wstring name = data.cFileName;
    // The search also matches 8.3 short names; only a real ".yaml" ending counts.
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || _wcsicmp(name.c_str() + dot, L".yaml") != 0) continue;
    names.push_back(name.substr(0, dot));
  } while (::FindNextFileW(search.Get(), &data));
  return names;
}

}  // namespace Dirrow
