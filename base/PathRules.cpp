/*
 * Plain string rules for backslash-terminated folders and for text allowed to start a file name.
 * IsFileNamePart checks each character first, then refuses device names through IsDeviceName.
 */
#include "PathRules.h"

#include <string_view>

#include "TextConv.h"

std::wstring IncludeTrailingBackslash(const std::wstring& path) {
  if (path.empty() || path.back() == L'\\') return path;
  return path + L'\\';
}

std::wstring SettingsFolderIn(const std::wstring& appData) {
  return IncludeTrailingBackslash(appData) + L"Fenwa\\Quorvel\\";
}

namespace {

bool IsDeviceName(const std::wstring& text) {
  // Windows ignores what follows the first dot, and blanks before it.
  std::wstring base = AsciiLower(text.substr(0, text.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  if (base == L"con" || base == L"prn" || base == L"aux" || base == L"nul" || base == L"conin$" || base == L"conout$")
    return true;
  // Only a single digit qualifies: "com0" through "com9" and "lpt0" through "lpt9", but not
  // "com10".
  return base.size() == 4 && (base.starts_with(L"com") || base.starts_with(L"lpt")) && base[3] >= L'0' &&
         base[3] <= L'9';
}

}  // namespace

bool IsFileNamePart(const std::wstring& text) {
  if (text == L"." || text == L"..") return false;
  for (const wchar_t c : text) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) return false;
  }
  return !IsDeviceName(text);
}
