#include "Quorvel.Icons.h"

#include <shellapi.h>

#include "FileIO.h"
#include "Win32.h"

namespace {

// One icon of an existing file at the size asked for: its picture of that size, or the nearest
// one scaled.
TUniqueIcon IconOfFile(const std::wstring& file, int32_t index, int size) {
  if (!FileExists(file)) return {};
  HICON icon = nullptr;
  const UINT count = ::PrivateExtractIconsW(file.c_str(), index, size, size, &icon, nullptr, 1, LR_DEFAULTCOLOR);
  TUniqueIcon owned(icon);
  if (count == 0 || count == UINT_MAX) return {};
  return owned;
}

TUniqueIcon ShellLibraryIcon(int size) {
  const std::wstring folder = SystemFolder();
  if (folder.empty()) return {};
  return IconOfFile(folder + L"\\shell32.dll", 72, size);
}

}  // namespace

TUniqueIcon LoadIconAtSize(HINSTANCE module, const wchar_t* name, int size) {
  // Only version 6 of the common controls has it; without one the icon is scaled by the system.
  using TLoadIconWithScaleDown = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
  const HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
  const auto load = controls ? reinterpret_cast<TLoadIconWithScaleDown>(
                                   reinterpret_cast<void*>(::GetProcAddress(controls, "LoadIconWithScaleDown")))
                             : nullptr;
  HICON icon = nullptr;
  if (load && SUCCEEDED(load(module, name, size, size, &icon))) return TUniqueIcon(icon);
  const HICON shared = ::LoadIconW(module, name);
  return TUniqueIcon(shared ? static_cast<HICON>(::CopyImage(shared, IMAGE_ICON, size, size, 0)) : nullptr);
}

TUniqueIcon ApplicationIcon(int size) {
  if (TUniqueIcon icon = LoadIconAtSize(::GetModuleHandleW(nullptr), L"MAINICON", size)) return icon;
  return LoadIconAtSize(nullptr, IDI_APPLICATION, size);
}

TUniqueIcon TIconExtractor::GetIcon(const std::wstring& ExeFile, const std::wstring& IconFile, int32_t IconIndex,
                                    int Size) {
  // Icon pickers hand out system files with environment references such as %SystemRoot%.
  const std::wstring iconPath = FileExists(IconFile) ? IconFile : ExpandEnvironment(IconFile);
  if (TUniqueIcon icon = IconOfFile(iconPath, IconIndex, Size)) return icon;
  if (TUniqueIcon icon = IconOfFile(IconFile, 0, Size)) return icon;
  if (TUniqueIcon icon = IconOfFile(ExeFile, 0, Size)) return icon;
  if (TUniqueIcon icon = ShellLibraryIcon(Size)) return icon;
  return ApplicationIcon(Size);
}
