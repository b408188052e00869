#include "Quorvel.Icons.h"

#include <shellapi.h>

#include "FileIO.h"
#include "Win32.h"

namespace {

// One icon of an existing file, the large one when there is one; the other is destroyed.
HICON IconOfFile(const std::wstring& file, int32_t index) {
  if (!FileExists(file)) return nullptr;
  HICON large = nullptr;
  HICON small = nullptr;
  const UINT count = ::ExtractIconExW(file.c_str(), index, &large, &small, 1);
  TUniqueIcon largeIcon(large);
  TUniqueIcon smallIcon(small);
  if (count == 0 || count == UINT_MAX) return nullptr;
  return largeIcon ? largeIcon.Release() : smallIcon.Release();
}

HICON ShellLibraryIcon() {
  const std::wstring folder = SystemFolder();
  if (folder.empty()) return nullptr;
  return IconOfFile(folder + L"\\shell32.dll", 72);
}

// A copy, so that every icon handed out belongs to the caller alike.
HICON ApplicationIcon() {
  HICON shared = ::LoadIconW(::GetModuleHandleW(nullptr), L"MAINICON");
  if (!shared) shared = ::LoadIconW(nullptr, IDI_APPLICATION);
  return shared ? ::CopyIcon(shared) : nullptr;
}

}  // namespace

TUniqueIcon TIconExtractor::GetIcon(const std::wstring& ExeFile, const std::wstring& IconFile, int32_t IconIndex) {
  // Icon pickers hand out system files with environment references such as %SystemRoot%.
  const std::wstring iconPath = FileExists(IconFile) ? IconFile : ExpandEnvironment(IconFile);
  if (HICON icon = IconOfFile(iconPath, IconIndex)) return TUniqueIcon(icon);
  if (HICON icon = IconOfFile(IconFile, 0)) return TUniqueIcon(icon);
  if (HICON icon = IconOfFile(ExeFile, 0)) return TUniqueIcon(icon);
  if (HICON icon = ShellLibraryIcon()) return TUniqueIcon(icon);
  return TUniqueIcon(ApplicationIcon());
}
