#include "DarkStyle.h"

#include <dwmapi.h>
#include <uxtheme.h>
#include <vsstyle.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "Win32.h"

namespace {

const COLORREF DarkFace = RGB(51, 51, 51);
const COLORREF DarkHotFace = RGB(69, 69, 69);
const COLORREF DarkPressedFace = RGB(86, 86, 86);
const COLORREF DarkDisabledFace = RGB(40, 40, 40);
// Readable on the disabled face, yet plainly fainter than the enabled text.
const COLORREF DarkDisabledText = RGB(140, 140, 140);
const COLORREF DarkEdge = RGB(110, 110, 110);
// The frame of a disabled field: it recedes, as a light disabled field turns grey.
const COLORREF DarkDisabledEdge = RGB(64, 64, 64);
const COLORREF DarkTab = RGB(48, 48, 48);
const COLORREF DarkTabText = RGB(170, 170, 170);

void FillSolid(HDC dc, const RECT& area, COLORREF colour) {
  const TUniqueBrush brush(::CreateSolidBrush(colour));
  ::FillRect(dc, &area, brush.Get());
}

void Frame(HDC dc, const RECT& area, COLORREF colour, int width = 1) {
  const TUniqueBrush brush(::CreateSolidBrush(colour));
  RECT edge = area;
  for (int line = 0; line < width; ++line) {
    ::FrameRect(dc, &edge, brush.Get());
    ::InflateRect(&edge, -1, -1);
  }
}

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND control) {
  wchar_t name[64] = {};
  ::GetClassNameW(control, name, static_cast<int>(std::size(name)));
  return name;
}

DWORD ButtonType(HWND control) { return static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE)) & BS_TYPEMASK; }

bool IsPushButton(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }

bool IsCheckBox(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

// The keyboard's place is shown once the keyboard is in use, as Windows does.
bool ShowsFocus(HWND control) {
  return ::GetFocus() == control && !(::SendMessageW(control, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
}

UINT TextFormat(HWND control) {
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE));
  UINT format = ::SendMessageW(control, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL ? DT_HIDEPREFIX : 0;
  return format | (style & BS_MULTILINE ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
}

// Text in `area`, centred both ways, also when it wraps.
void DrawCentredText(HDC dc, HWND control, RECT area, UINT format) {
  const std::wstring text = TextOf(control);
  if (format & DT_WORDBREAK) {
    RECT measure = area;
    ::DrawTextW(dc, text.c_str(), -1, &measure, format | DT_CENTER | DT_CALCRECT);
    const int height = measure.bottom - measure.top;
    area.top += std::max(0L, (area.bottom - area.top - height) / 2);
  }
  ::DrawTextW(dc, text.c_str(), -1, &area, format | DT_CENTER);
}

void DrawPushButton(HWND button, HDC dc, RECT area) {
  const auto state = static_cast<UINT>(::SendMessageW(button, BM_GETSTATE, 0, 0));
  const bool enabled = ::IsWindowEnabled(button);
  const bool pressed = state & BST_PUSHED;
  const bool hot = state & BST_HOT;
  // The window's background shows round the face, as round a light button.
  FillSolid(dc, area, DarkBackground);
  RECT face = area;
  ::InflateRect(&face, -1, -1);
  FillSolid(dc, face, !enabled ? DarkDisabledFace : pressed ? DarkPressedFace : hot ? DarkHotFace : DarkFace);
  // The button Enter presses carries the accent colour, as on Windows.
  const bool isDefault = ButtonType(button) == BS_DEFPUSHBUTTON && enabled;
  Frame(dc, face, isDefault ? ::GetSysColor(COLOR_HIGHLIGHT) : DarkEdge, isDefault ? ScaleToWindow(button, 2) : 1);
  RECT content = face;
  ::InflateRect(&content, -ScaleToWindow(button, 4), -ScaleToWindow(button, 2));
  BUTTON_IMAGELIST images{};
  const bool hasText = ::GetWindowTextLengthW(button) > 0;
  if (::SendMessageW(button, BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images)) && images.himl) {
    int width = 0, height = 0;
    ::ImageList_GetIconSize(images.himl, &width, &height);
    // The list holds one picture per push-button state; the greyed one for a disabled button.
    const int index = !enabled && ::ImageList_GetImageCount(images.himl) >= PBS_DISABLED ? PBS_DISABLED - 1 : 0;
    int x = (content.left + content.right - width) / 2;
    int y = (content.top + content.bottom - height) / 2;
    if (hasText && images.uAlign == BUTTON_IMAGELIST_ALIGN_LEFT) {
      x = content.left + images.margin.left;
      content.left = x + width;
    } else if (hasText && images.uAlign == BUTTON_IMAGELIST_ALIGN_TOP) {
      y = content.top + images.margin.top;
      content.top = y + height;
    }
    ::ImageList_Draw(images.himl, index, dc, x, y, ILD_TRANSPARENT);
  }
  if (hasText) {
    const int saved = ::SaveDC(dc);
    const TSelectedObject font(dc, reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0)));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, enabled ? DarkText : DarkDisabledText);
    DrawCentredText(dc, button, content, TextFormat(button));
    ::RestoreDC(dc, saved);
  }
  if (ShowsFocus(button)) {
    RECT focus = face;
    ::InflateRect(&focus, -ScaleToWindow(button, 3), -ScaleToWindow(button, 3));
    Frame(dc, focus, DarkText);
  }
}

void DrawCheckBox(HWND box, HDC dc, const RECT& area) {
  const bool enabled = ::IsWindowEnabled(box);
  const auto check = static_cast<UINT>(::SendMessageW(box, BM_GETCHECK, 0, 0));
  FillSolid(dc, area, DarkBackground);
  const int side = ScaleToWindow(box, 13);
  RECT square{area.left, (area.top + area.bottom - side) / 2, area.left + side, 0};
  square.bottom = square.top + side;
  const COLORREF mark = enabled ? DarkText : DarkDisabledText;
  if (check == BST_CHECKED && enabled) FillSolid(dc, square, ::GetSysColor(COLOR_HIGHLIGHT));
  Frame(dc, square, check == BST_CHECKED && enabled ? ::GetSysColor(COLOR_HIGHLIGHT) : mark);
  if (check == BST_CHECKED) {
    // A tick across the square.
    const TUniquePen pen(
        ::CreatePen(PS_SOLID, std::max(1, ScaleToWindow(box, 2)), enabled ? RGB(255, 255, 255) : mark));
    const TSelectedObject selected(dc, pen.Get());
    const POINT tick[] = {{square.left + side * 3 / 13, square.top + side * 7 / 13},
                          {square.left + side * 5 / 13, square.top + side * 9 / 13},
                          {square.left + side * 10 / 13, square.top + side * 4 / 13}};
    ::Polyline(dc, tick, static_cast<int>(std::size(tick)));
  } else if (check == BST_INDETERMINATE) {
    RECT inner = square;
    ::InflateRect(&inner, -side / 4, -side / 4);
    FillSolid(dc, inner, mark);
  }
  RECT text = area;
  text.left = square.right + ScaleToWindow(box, 5);
  const int saved = ::SaveDC(dc);
  const TSelectedObject font(dc, reinterpret_cast<HFONT>(::SendMessageW(box, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, mark);
  const std::wstring caption = TextOf(box);
  RECT extent = text;
  ::DrawTextW(dc, caption.c_str(), -1, &extent, TextFormat(box) | DT_CALCRECT);
  ::DrawTextW(dc, caption.c_str(), -1, &text, TextFormat(box));
  ::RestoreDC(dc, saved);
  if (ShowsFocus(box)) {
    RECT focus{text.left - 1, (area.top + area.bottom - (extent.bottom - extent.top)) / 2 - 1, extent.right + 1, 0};
    focus.bottom = focus.top + extent.bottom - extent.top + 2;
    Frame(dc, focus, DarkText);
  }
}

// The page control: its tabs and its body drawn dark as a whole, since the control itself draws
// in the system's light colours. The selected tab is joined to the body, in its colour, under a
// line of the accent colour, as the light control lifts it out of the row.
void PaintDarkPages(HWND pages, HDC dc) {
  RECT client;
  ::GetClientRect(pages, &client);
  FillSolid(dc, client, DarkBackground);
  RECT body = client;
  ::SendMessageW(pages, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&body));
  ::InflateRect(&body, 2, 2);
  Frame(dc, body, DarkEdge);
  const int saved = ::SaveDC(dc);
  const TSelectedObject font(dc, reinterpret_cast<HFONT>(::SendMessageW(pages, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  const int selected = static_cast<int>(::SendMessageW(pages, TCM_GETCURSEL, 0, 0));
  const int count = static_cast<int>(::SendMessageW(pages, TCM_GETITEMCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    RECT tab;
    ::SendMessageW(pages, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&tab));
    const bool isSelected = index == selected;
    if (isSelected) {
      ::InflateRect(&tab, 0, 2);
      tab.bottom = body.top + 1;
    }
    FillSolid(dc, tab, isSelected ? DarkBackground : DarkTab);
    Frame(dc, tab, DarkEdge);
    if (isSelected) {
      // Open towards the body, and marked on top.
      FillSolid(dc, {tab.left + 1, tab.bottom - 1, tab.right - 1, tab.bottom}, DarkBackground);
      FillSolid(dc, {tab.left, tab.top, tab.right, tab.top + ScaleToWindow(pages, 3)}, ::GetSysColor(COLOR_HIGHLIGHT));
    }
    wchar_t text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = static_cast<int>(std::size(text));
    ::SendMessageW(pages, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    ::SetTextColor(dc, isSelected ? RGB(255, 255, 255) : DarkTabText);
    ::DrawTextW(dc, text, -1, &tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (isSelected && ShowsFocus(pages)) {
      const int inset = ScaleToWindow(pages, 4);
      ::InflateRect(&tab, -inset, -inset);
      ::DrawFocusRect(dc, &tab);
    }
  }
  ::RestoreDC(dc, saved);
}

LRESULT CALLBACK DarkPagesProc(HWND pages, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      const TPaintScope paint(pages);
      PaintDarkPages(pages, paint.Get());
      return 0;
    }
    case WM_PRINTCLIENT: PaintDarkPages(pages, reinterpret_cast<HDC>(wParam)); return 0;
    case WM_NCDESTROY: ::RemoveWindowSubclass(pages, &DarkPagesProc, 0); break;
  }
  return ::DefSubclassProc(pages, message, wParam, lParam);
}

// The combo box's drop button, drawn over the light one after the box has painted itself.
void PaintDarkDropButton(HWND combo) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!::GetComboBoxInfo(combo, &info) || ::IsRectEmpty(&info.rcButton)) return;
  const TWindowDC dc(combo);
  const bool enabled = ::IsWindowEnabled(combo);
  const RECT& button = info.rcButton;
  FillSolid(dc.Get(), button,
            !enabled                                  ? DarkDisabledFace
            : info.stateButton & STATE_SYSTEM_PRESSED ? DarkPressedFace
                                                      : DarkFace);
  Frame(dc.Get(), button, DarkEdge);
  // A small downward chevron in the middle.
  const int half = std::max(2, ScaleToWindow(combo, 4));
  const int x = (button.left + button.right) / 2;
  const int y = (button.top + button.bottom) / 2 - half / 2;
  const TUniquePen pen(
      ::CreatePen(PS_SOLID, std::max(1, ScaleToWindow(combo, 1)), enabled ? DarkText : DarkDisabledText));
  const TSelectedObject selected(dc.Get(), pen.Get());
  const POINT chevron[] = {{x - half, y}, {x, y + half}, {x + half + 1, y - 1}};
  ::Polyline(dc.Get(), chevron, static_cast<int>(std::size(chevron)));
}

LRESULT CALLBACK DarkComboProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(combo, &DarkComboProc, 0);
  const LRESULT result = ::DefSubclassProc(combo, message, wParam, lParam);
  // The box draws its button also outside WM_PAINT: when it is pressed, let go or enabled.
  switch (message) {
    case WM_PAINT:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case CB_SHOWDROPDOWN: PaintDarkDropButton(combo); break;
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_CLOSEUP || HIWORD(wParam) == CBN_DROPDOWN) PaintDarkDropButton(combo);
      break;
  }
  return result;
}

// A disabled field's sunken frame, drawn over the light one that Windows draws for every field.
void PaintDisabledFieldFrame(HWND field) {
  if (::IsWindowEnabled(field) || !(::GetWindowLongPtrW(field, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) return;
  RECT outer;
  ::GetWindowRect(field, &outer);
  ::OffsetRect(&outer, -outer.left, -outer.top);
  const TWindowDC dc(field, true);
  Frame(dc.Get(), outer, DarkDisabledEdge, ::GetSystemMetricsForDpi(SM_CXEDGE, ::GetDpiForWindow(field)));
}

LRESULT CALLBACK DarkFieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(field, &DarkFieldProc, 0);
  const LRESULT result = ::DefSubclassProc(field, message, wParam, lParam);
  if (message == WM_NCPAINT) PaintDisabledFieldFrame(field);
  // Enabling or disabling repaints the text, not the frame.
  if (message == WM_ENABLE) ::RedrawWindow(field, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  return result;
}

// Windows' own dark scroll bars, where its theme has them.
void SetDarkScrollBars(HWND window, bool dark) {
  ::SetWindowTheme(window, dark ? L"DarkMode_Explorer" : nullptr, nullptr);
}

// The attribute of Windows 10 20H1 on that asks for a dark title bar (not in every SDK's header).
constexpr DWORD UseImmersiveDarkMode = 20;

}  // namespace

void SetDarkFrame(HWND window, bool dark) {
  SetDarkScrollBars(window, dark);
  // A dark title bar where Windows offers one; elsewhere it stays light.
  const BOOL value = dark;
  ::DwmSetWindowAttribute(window, UseImmersiveDarkMode, &value, sizeof value);
}

void SetDarkControl(HWND control, bool dark) {
  const std::wstring kind = ClassOf(control);
  if (_wcsicmp(kind.c_str(), WC_TABCONTROLW) == 0) {
    if (dark)
      ::SetWindowSubclass(control, &DarkPagesProc, 0, 0);
    else
      ::RemoveWindowSubclass(control, &DarkPagesProc, 0);
  } else if (_wcsicmp(kind.c_str(), L"ComboBox") == 0) {
    // Windows' own dark drop button where it has one; drawn over where it has not.
    ::SetWindowTheme(control, dark ? L"DarkMode_CFD" : nullptr, nullptr);
    if (dark)
      ::SetWindowSubclass(control, &DarkComboProc, 0, 0);
    else
      ::RemoveWindowSubclass(control, &DarkComboProc, 0);
  } else if (_wcsicmp(kind.c_str(), L"Edit") == 0) {
    SetDarkScrollBars(control, dark);
    if (dark)
      ::SetWindowSubclass(control, &DarkFieldProc, 0, 0);
    else
      ::RemoveWindowSubclass(control, &DarkFieldProc, 0);
    ::RedrawWindow(control, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  } else if (_wcsicmp(kind.c_str(), L"ListBox") == 0) {
    SetDarkScrollBars(control, dark);
  }
  ::InvalidateRect(control, nullptr, TRUE);
}

bool DrawDarkButton(const NMCUSTOMDRAW& draw, LRESULT& result) {
  const HWND button = draw.hdr.hwndFrom;
  if (_wcsicmp(ClassOf(button).c_str(), L"Button") != 0) return false;
  const DWORD type = ButtonType(button);
  if (!IsPushButton(type) && !IsCheckBox(type)) return false;
  // Drawn whole before the erasing, and again before the painting where Windows asks for it.
  if (draw.dwDrawStage != CDDS_PREERASE && draw.dwDrawStage != CDDS_PREPAINT) return false;
  if (IsPushButton(type))
    DrawPushButton(button, draw.hdc, draw.rc);
  else
    DrawCheckBox(button, draw.hdc, draw.rc);
  result = CDRF_SKIPDEFAULT;
  return true;
}
