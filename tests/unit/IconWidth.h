#pragma once
// The width in pixels of the picture an icon holds, for tests of the size an icon is drawn at.
#include <windows.h>

#include "Win32.h"

inline int IconWidth(HICON icon) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return 0;
  const TUniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
  BITMAP bitmap{};
  ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  return bitmap.bmWidth;
}
