#pragma once
// The dark style's drawing of the controls that Windows draws only in its light colours: push
// buttons (through their custom-draw notification, so that they stay push buttons for the
// keyboard), check boxes, the page control, the combo box's drop button. Scroll bars get the
// system's dark theme where it has one.
#include <windows.h>
#include <commctrl.h>

inline constexpr COLORREF DarkBackground = RGB(32, 32, 32);
inline constexpr COLORREF DarkText = RGB(230, 230, 230);

// Turns the dark drawing of one control on or off.
void SetDarkControl(HWND control, bool dark);
// The window's own scroll bar and title bar in the system's dark theme, or back to light ones.
void SetDarkFrame(HWND window, bool dark);
// The answer to a control's NM_CUSTOMDRAW in the dark style: a push button or a check box is
// drawn here; true when `result` holds the answer.
bool DrawDarkButton(const NMCUSTOMDRAW& draw, LRESULT& result);
