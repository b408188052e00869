/*
 * Writes and reads window positions as comma-separated text and fits a restored form onto the
 * screen. ParsePositionText splits the text and uses each part only when it parses.
 * IsOnSomeMonitor decides whether a form must be moved, and CentredInside relies on KeptInside to
 * pull a frame back into a work area. Coordinates are widened to 64 bits before adding, so sums of
 * 32-bit values do not overflow.
 */
#include "ControlPosition.h"

#include <algorithm>

#include "Format.h"
#include "Quorvel.TextRules.h"

namespace {

const wchar_t* StateWord(TWindowState state) {
  switch (state) {
    case TWindowState::wsMaximized: return L"Maximized";
    case TWindowState::wsMinimized: return L"Minimized";
    default: return L"Normal";
  }
}

std::vector<std::wstring> SplitAtCommas(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(L',', start);
    // Every comma adds a part, so an empty text gives one empty part and "1,2," gives a trailing
    // empty one; substr with npos takes the rest of the text.
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::wstring::npos) return parts;
    start = comma + 1;
  }
}

}  // namespace

std::wstring ControlPositionText(const TBounds& bounds) {
  return Format(L"%d,%d,%d,%d", {bounds.Left, bounds.Top, bounds.Width, bounds.Height});
}

std::wstring FormPositionText(const TBounds& bounds, TWindowState state) {
  return Format(L"%d,%d,%d,%d,%s", {bounds.Left, bounds.Top, bounds.Width, bounds.Height, StateWord(state)});
}

TPositionChange ParsePositionText(const std::wstring& text, bool isForm) {
  TPositionChange change;
  const auto parts = SplitAtCommas(text);
  if (parts.size() < 4) return change;
  const auto left = TextToInt32(parts[0]), top = TextToInt32(parts[1]), width = TextToInt32(parts[2]),
             height = TextToInt32(parts[3]);
  if (left && top && width && height) change.Bounds = TBounds{*left, *top, *width, *height};
  // A sixth part drops the state but not the bounds: "10,20,300,200,Maximized" gives both, while
  // "10,20,300,200" for a form gives the bounds only.
  if (isForm && parts.size() == 5) {
    change.State = parts[4] == L"Maximized"   ? TWindowState::wsMaximized
                   : parts[4] == L"Minimized" ? TWindowState::wsMinimized
                                              : TWindowState::wsNormal;
  }
  return change;
}

bool IsOnSomeMonitor(const TBounds& form, const std::vector<TScreenRect>& monitors) {
  const int64_t right = int64_t{form.Left} + form.Width, bottom = int64_t{form.Top} + form.Height;
  return std::any_of(monitors.begin(), monitors.end(), [&](const TScreenRect& monitor) {
    const int64_t width = std::min<int64_t>(right, monitor.Right) - std::max<int64_t>(form.Left, monitor.Left);
    const int64_t height = std::min<int64_t>(bottom, monitor.Bottom) - std::max<int64_t>(form.Top, monitor.Top);
    // Example: a form spanning 0 to 800 against a monitor starting at 700 overlaps by 100, which
    // is not enough. An empty monitor list gives false.
    return width > 100 && height > 100;
  });
}

TBounds CentredOnPrimary(const TBounds& form, int32_t primaryWidth, int32_t primaryHeight) {
  TBounds centred = form;
  centred.Top = static_cast<int32_t>((int64_t{primaryHeight} - form.Height) / 2);
  centred.Left = static_cast<int32_t>((int64_t{primaryWidth} - form.Width) / 2);
  return centred;
}

TBounds KeptInside(const TBounds& form, const TScreenRect& workArea) {
  TBounds kept = form;
  kept.Width = static_cast<int32_t>(std::clamp<int64_t>(form.Width, 0, int64_t{workArea.Right} - workArea.Left));
  kept.Height = static_cast<int32_t>(std::clamp<int64_t>(form.Height, 0, int64_t{workArea.Bottom} - workArea.Top));
  // The max keeps the upper bound no lower than the lower one. Example: for a work area from 0 to
  // 1920, a form at left 1800 with width 400 is moved to left 1520.
  kept.Left = static_cast<int32_t>(std::clamp<int64_t>(
      form.Left, workArea.Left, std::max<int64_t>(workArea.Left, int64_t{workArea.Right} - kept.Width)));
  kept.Top = static_cast<int32_t>(std::clamp<int64_t>(
      form.Top, workArea.Top, std::max<int64_t>(workArea.Top, int64_t{workArea.Bottom} - kept.Height)));
  return kept;
}

TBounds CentredInside(int32_t width, int32_t height, const TScreenRect& workArea) {
  const TBounds centred{static_cast<int32_t>(workArea.Left + (int64_t{workArea.Right} - workArea.Left - width) / 2),
                        static_cast<int32_t>(workArea.Top + (int64_t{workArea.Bottom} - workArea.Top - height) / 2),
                        width, height};
  // A width of 800 in a work area from 0 to 1920 gives left 560; KeptInside then shrinks a frame
  // that is larger than the area.
  return KeptInside(centred, workArea);
}
