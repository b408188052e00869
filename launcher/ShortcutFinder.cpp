#include "ShortcutFinder.h"

#include "Quorvel.ShortCutText.h"

namespace {

STARTUPINFOW OwnStartupInfo() {
  STARTUPINFOW info = {};
  info.cb = sizeof(info);
  ::GetStartupInfoW(&info);
  return info;
}

}  // namespace

TOriginatingShortcutFinder::TOriginatingShortcutFinder() : TOriginatingShortcutFinder(OwnStartupInfo()) {}

TOriginatingShortcutFinder::TOriginatingShortcutFinder(const STARTUPINFOW& StartupInfo)
    : FStartupInfo(StartupInfo), FTitle(StartupInfo.lpTitle ? StartupInfo.lpTitle : L"") {
  FStartupInfo.lpTitle = nullptr;
}

bool TOriginatingShortcutFinder::IsRunByShortcut() {
  // The starting process fills both fields; a title that names no shortcut file is not taken
  // for one, since the file is offered for deletion.
  return (FStartupInfo.dwFlags & STARTF_TITLEISLINKNAME) != 0 && IsShortcutFilePath(FTitle);
}

std::wstring TOriginatingShortcutFinder::GetShortcutFileName() { return IsRunByShortcut() ? FTitle : L""; }
