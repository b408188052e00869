#pragma once
// The vertical scrolling of a fixed-size window whose work area is shorter than its layout: the
// window's own scroll bar moves its controls, and a control that takes the keyboard is brought
// into view, so that every control stays reachable on a small screen.
#include <windows.h>

class TClientScroll {
public:
  // Fits the scroll bar to a client area that should be `contentHeight` pixels high: shown while
  // the client area is shorter, hidden (and the controls back in place) once it is not.
  void Fit(HWND window, int contentHeight);
  // The controls were placed anew at their unscrolled places.
  void Forget() { FOffset = 0; }
  // WM_VSCROLL and WM_MOUSEWHEEL; false for other messages or while nothing scrolls.
  bool HandleMessage(HWND window, UINT message, WPARAM wParam);
  // Scrolls so that the child `control` lies wholly in the client area, where it can.
  void ShowControl(HWND window, HWND control);

private:
  void ScrollTo(HWND window, int offset);

  int FContentHeight = 0;
  int FOffset = 0;
};
