#pragma once
// The pixels a control draws of itself, for tests of how a style draws it.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "Win32.h"

// The control's client area as it paints it, row by row.
struct TControlPixels {
  int Width = 0, Height = 0;
  std::vector<COLORREF> Pixels;
  COLORREF At(int x, int y) const { return Pixels[static_cast<size_t>(y * Width + x)]; }
};

inline TControlPixels DrawnPixels(HWND control) {
  RECT client;
  ::GetClientRect(control, &client);
  TControlPixels drawn{client.right, client.bottom, {}};
  const TWindowDC screen(control);
  const TUniqueMemoryDC memory(::CreateCompatibleDC(screen.Get()));
  const TUniqueBitmap bitmap(::CreateCompatibleBitmap(screen.Get(), client.right, client.bottom));
  const TSelectedObject selection(memory.Get(), bitmap.Get());
  ::SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.Get()), PRF_CLIENT | PRF_ERASEBKGND);
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) drawn.Pixels.push_back(::GetPixel(memory.Get(), x, y));
  return drawn;
}

inline int Brightness(COLORREF colour) { return (GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) / 3; }

// The brightness that half of the pixels reach: the control's face, where its marks are small.
inline int MedianBrightness(const TControlPixels& drawn) {
  std::vector<int> values;
  for (const COLORREF pixel : drawn.Pixels) values.push_back(Brightness(pixel));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

inline int MaxBrightness(const TControlPixels& drawn) {
  int brightest = 0;
  for (const COLORREF pixel : drawn.Pixels) brightest = std::max(brightest, Brightness(pixel));
  return brightest;
}
