/*
 * Tells whether the process was started from a shortcut, and from which file. It reads the startup
 * information: when STARTF_TITLEISLINKNAME is set, lpTitle holds the shortcut's path.
 */
#include "ShortcutFinder.h"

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
  // The title is kept as its own string and the pointer is cleared, so the stored struct points at
  // no outside memory.
  FStartupInfo.lpTitle = nullptr;
}

bool TOriginatingShortcutFinder::IsRunByShortcut() { return (FStartupInfo.dwFlags & STARTF_TITLEISLINKNAME) != 0; }

// Empty when the process was not started by a shortcut.
std::wstring TOriginatingShortcutFinder::GetShortcutFileName() { return IsRunByShortcut() ? FTitle : L""; }
