/*
 * Scrolls a window's controls vertically by a pixel offset. Fit records the layout's height and
 * sets the scroll bar's range and page, HandleMessage turns scroll-bar and wheel messages into a
 * new offset, and ShowControl derives one from a child's place; all three end in ScrollTo.
 * ScrollTo clamps the offset, moves every direct child by the difference from the old offset, and
 * repaints once. FContentHeight and FOffset are the shared state, and until Fit has run the
 * content height is 0, so every offset clamps to 0.
 */
#include "ClientScroll.h"

#include <algorithm>

#include "Win32.h"

namespace {

int ClientHeight(HWND window) {
  RECT client;
  ::GetClientRect(window, &client);
  return client.bottom;
}

// One step of the arrows and the wheel: a line of text, at the window's DPI.
int LineStep(HWND window) { return ScaleToWindow(window, 20); }

}  // namespace

void TClientScroll::Fit(HWND window, int contentHeight) {
  FContentHeight = contentHeight;
  const int page = ClientHeight(window);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // nMax is the last pixel row, so 0..contentHeight-1 holds contentHeight rows; max(0, ...) keeps
  // an empty layout from a negative maximum.
  info.nMax = std::max(0, contentHeight - 1);
  info.nPage = static_cast<UINT>(std::max(0, page));
  info.nPos = FOffset;
  // Windows hides the bar when the page holds the whole range.
  ::SetScrollInfo(window, SB_VERT, &info, TRUE);
  // Re-clamps the kept offset: with content 800 and the client grown from 500 to 700, an offset of
  // 250 becomes 100 and the controls move 150 pixels down.
  ScrollTo(window, FOffset);
}

void TClientScroll::ScrollTo(HWND window, int offset) {
  // The largest offset puts the layout's last row at the client's bottom; a layout that fits
  // allows only 0.
  offset = std::clamp(offset, 0, std::max(0, FContentHeight - ClientHeight(window)));
  const int delta = FOffset - offset;
  FOffset = offset;
  ::SetScrollPos(window, SB_VERT, offset, TRUE);
  if (!delta) return;
  // Only direct children move, and their grandchildren go with them; each is moved without
  // redrawing, so the single RedrawWindow below paints everything once.
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT place;
    ::GetWindowRect(child, &place);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    ::SetWindowPos(child, nullptr, place.left, place.top + delta, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

bool TClientScroll::HandleMessage(HWND window, UINT message, WPARAM wParam) {
  const int page = ClientHeight(window);
  // While the layout fits, the messages are left to default handling.
  if (FContentHeight <= page) return false;
  if (message == WM_MOUSEWHEEL) {
    const int notches = GET_WHEEL_DELTA_WPARAM(wParam);
    // Each WHEEL_DELTA of wheel turn is three line steps, positive turns scrolling up: with a
    // 20-pixel step, one notch (120) gives MulDiv(120, 60, 120) = 60 pixels.
    ScrollTo(window, FOffset - ::MulDiv(notches, 3 * LineStep(window), WHEEL_DELTA));
    return true;
  }
  if (message != WM_VSCROLL) return false;
  int offset = FOffset;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: offset -= LineStep(window); break;
    case SB_LINEDOWN: offset += LineStep(window); break;
    case SB_PAGEUP: offset -= page; break;
    case SB_PAGEDOWN: offset += page; break;
    case SB_TOP: offset = 0; break;
    // Past the limit on purpose: ScrollTo's clamp turns it into the last valid offset.
    case SB_BOTTOM: offset = FContentHeight; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS;
      ::GetScrollInfo(window, SB_VERT, &info);
      // nTrackPos is the thumb's position while it is dragged, as a full int.
      offset = info.nTrackPos;
      break;
    }
    // Other codes, such as SB_ENDSCROLL, are taken without moving anything.
    default: return true;
  }
  ScrollTo(window, offset);
  return true;
}

void TClientScroll::ShowControl(HWND window, HWND control) {
  if (!control || !::IsChild(window, control)) return;
  // The window's own control that holds it: that one moves with the scrolling.
  while (::GetParent(control) != window) control = ::GetParent(control);
  const int page = ClientHeight(window);
  if (FContentHeight <= page) return;
  RECT place;
  ::GetWindowRect(control, &place);
  ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
  // A little room beside it, so that its frame and what labels it show too.
  const int margin = LineStep(window) / 2;
  // A control above the top, or taller than the page, gets its top aligned; one below gets its
  // bottom aligned. With page 400, bottom 420 and margin 10 the offset grows by 30.
  if (place.top < 0 || place.bottom - place.top > page)
    ScrollTo(window, FOffset + place.top - margin);
  else if (place.bottom > page)
    ScrollTo(window, FOffset + place.bottom - page + margin);
}
