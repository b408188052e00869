#pragma once
// The saved position of a window as text, and the rules for restoring it: which parts of a
// text take effect, and whether a form still lies on a monitor or must be centred.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

struct TBounds {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TBounds&) const = default;
};

// A monitor's full area or work area in screen coordinates (right and bottom exclusive).
struct TScreenRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// "%d,%d,%d,%d,%s" for a form, with "Maximized", "Minimized" or "Normal"; "%d,%d,%d,%d"
// for any other control.
std::wstring FormPositionText(const TBounds& bounds, TWindowState state);
std::wstring ControlPositionText(const TBounds& bounds);

// What a stored text changes: the bounds when the first four of at least four comma-separated
// parts are all 32-bit integers; the state of a form when there are exactly five parts
// ("Maximized", "Minimized", anything else normal; case-sensitive).
struct TPositionChange {
  std::optional<TBounds> Bounds;
  std::optional<TWindowState> State;
};
TPositionChange ParsePositionText(const std::wstring& text, bool isForm);

// A form counts as visible when it overlaps some monitor by more than 100 pixels in both
// directions.
bool IsOnSomeMonitor(const TBounds& form, const std::vector<TScreenRect>& monitors);
// The form centred on the primary display (divisions truncate toward zero, so a form larger
// than the display gets negative coordinates).
TBounds CentredOnPrimary(const TBounds& form, int32_t primaryWidth, int32_t primaryHeight);

// The form moved, and shrunk where it is larger, so that its whole frame lies in the work area:
// its title bar can always be reached and dragged.
TBounds KeptInside(const TBounds& form, const TScreenRect& workArea);
// A frame of the given size centred in the work area, and kept inside it.
TBounds CentredInside(int32_t width, int32_t height, const TScreenRect& workArea);
