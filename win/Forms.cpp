#include "Forms.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>

#include "ControlPosition.h"
#include "DarkStyle.h"
#include "GnuGetText.h"
#include "Win32.h"

namespace {
// A button's picture is this many pixels square at 96 DPI.
constexpr int GlyphPixels = 16;
// The least room between a label and the control that stays to the right of it.
constexpr int LabelGap = 6;

bool IsCheckBox(DWORD style) {
  const DWORD type = style & BS_TYPEMASK;
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

}  // namespace

TControlLayout AutoSizeLabel(int id, std::wstring text, int left, int top) {
  TControlLayout label{id, L"STATIC", std::move(text), left, top, 0, 0, SS_LEFT};
  label.AutoSize = true;
  return label;
}

TWindow::~TWindow() {
  // The window keeps `this` until WM_NCDESTROY, whose clean-up takes it out of the application's
  // dialog list; the messages on the way reach this class's own handlers.
  if (FHandle) ::DestroyWindow(FHandle);
}

void TWindow::CreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const std::wstring& caption, int x,
                           int y, int width, int height, HWND parent, HICON icon) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (!::GetClassInfoExW(instance, className, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TWindow::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = icon ? icon : ::LoadIconW(instance, L"MAINICON");
    wc.lpszClassName = className;
    if (!::RegisterClassExW(&wc)) RaiseLastOSError(L"RegisterClassExW");
  }
  if (!::CreateWindowExW(exStyle, className, caption.c_str(), style, x, y, width, height, parent, nullptr, instance,
                         this))
    RaiseLastOSError(L"CreateWindowExW");
}

UINT TWindow::Dpi() const { return WindowDpi(FHandle); }

int TWindow::Metric(int index) const { return ::GetSystemMetricsForDpi(index, Dpi()); }

int TWindow::Scale(int value) const { return ScaleToWindow(FHandle, value); }

namespace {

TScreenRect WorkAreaOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(monitor, &info);
  return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

}  // namespace

void TWindow::SetClientSizeCentred(int width, int height) {
  FDesignedClient = {width, height};
  RECT bounds{0, 0, Scale(width), Scale(height)};
  ::AdjustWindowRectEx(&bounds, static_cast<DWORD>(::GetWindowLongPtrW(FHandle, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(FHandle, GWL_EXSTYLE)));
  const TBounds placed = CentredInside(bounds.right - bounds.left, bounds.bottom - bounds.top,
                                       WorkAreaOf(::MonitorFromWindow(FHandle, MONITOR_DEFAULTTOPRIMARY)));
  ::SetWindowPos(FHandle, nullptr, placed.Left, placed.Top, placed.Width, placed.Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only a window of fixed size scrolls: a sizeable one places its controls for any size itself.
void TWindow::FitScroll() {
  if (!FDesignedClient.cy || FFittingScroll) return;
  if (::GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_THICKFRAME) return;
  // Showing the bar and widening the window come back here as sizes.
  FFittingScroll = true;
  FScroll.Fit(FHandle, Scale(FDesignedClient.cy));
  RECT client;
  ::GetClientRect(FHandle, &client);
  const int missing = Scale(FDesignedClient.cx) - client.right;
  if (missing && !::IsIconic(FHandle)) {
    RECT outer;
    ::GetWindowRect(FHandle, &outer);
    ::SetWindowPos(FHandle, nullptr, 0, 0, outer.right - outer.left + missing, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    KeepInWorkArea(FHandle);
    FScroll.Fit(FHandle, Scale(FDesignedClient.cy));
  }
  FFittingScroll = false;
}

void KeepInWorkArea(HWND form) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  const bool keptAside = (::IsIconic(form) || ::IsZoomed(form)) && ::GetWindowPlacement(form, &placement);
  RECT rect;
  if (keptAside)
    rect = placement.rcNormalPosition;
  else
    ::GetWindowRect(form, &rect);
  const TBounds bounds{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  const TBounds kept = KeptInside(bounds, WorkAreaOf(::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST)));
  if (kept == bounds) return;
  if (keptAside) {
    placement.rcNormalPosition = {kept.Left, kept.Top, kept.Left + kept.Width, kept.Top + kept.Height};
    // Leaves the state and the visibility as they are.
    placement.showCmd = !::IsWindowVisible(form) ? SW_HIDE : ::IsIconic(form) ? SW_SHOWMINNOACTIVE : SW_SHOWMAXIMIZED;
    ::SetWindowPlacement(form, &placement);
    return;
  }
  ::SetWindowPos(form, nullptr, kept.Left, kept.Top, kept.Width, kept.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

HFONT TWindow::FontFor(const TControlLayout& control) {
  std::wstring face = control.FontFace ? control.FontFace : FFontFace ? FFontFace : L"";
  int pixels = control.FontPixels ? control.FontPixels : FFontPixels;
  if (face.empty()) {
    // The system's message font, given at the system's DPI.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    face = metrics.lfMessageFont.lfFaceName;
    if (!pixels)
      pixels = ::MulDiv(std::abs(metrics.lfMessageFont.lfHeight), USER_DEFAULT_SCREEN_DPI,
                        static_cast<int>(::GetDpiForSystem()));
  }
  if (!pixels) pixels = 12;
  for (const auto& entry : FFonts)
    if (entry.Face == face && entry.Pixels == pixels && entry.Bold == control.Bold && entry.Italic == control.Italic)
      return entry.Font.Get();
  TUniqueFont made(::CreateFontW(-Scale(pixels), 0, 0, 0, control.Bold ? FW_BOLD : FW_NORMAL, control.Italic, FALSE,
                                 FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
  const HFONT result = made.Get();
  FFonts.push_back({face, pixels, control.Bold, control.Italic, std::move(made)});
  return result;
}

void TWindow::CreateLayout(std::vector<TControlLayout> layout, const wchar_t* fontFace, int fontPixels) {
  FLayout = std::move(layout);
  FFontFace = fontFace;
  FFontPixels = fontPixels;
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  for (const auto& control : FLayout) {
    const DWORD exStyle = _wcsicmp(control.ClassName, L"EDIT") == 0 ? WS_EX_CLIENTEDGE : 0;
    const DWORD visible = control.Page > 1 ? 0 : WS_VISIBLE;
    const HWND hwnd = ::CreateWindowExW(exStyle, control.ClassName, Tr(control.Text).c_str(),
                                        WS_CHILD | visible | control.Style, 0, 0, 0, 0, FHandle,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.Id)), instance, nullptr);
    if (!hwnd) RaiseLastOSError(L"CreateWindowExW");
    if (control.Hint.empty()) continue;
    if (!FToolTip) {
      // Owned by the window, so it goes with it.
      FToolTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, FHandle, nullptr, instance, nullptr);
      if (!FToolTip) RaiseLastOSError(L"CreateWindowExW");
    }
    std::wstring hint = Tr(control.Hint);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = FHandle;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
    tool.lpszText = hint.data();
    ::SendMessageW(FToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  if (std::any_of(FLayout.begin(), FLayout.end(), [](const TControlLayout& c) { return c.Page != 0; })) FPage = 1;
  PlaceControls();
}

// The control's place at the window's DPI; a label that sizes itself measures its text.
RECT TWindow::PlannedBounds(const TControlLayout& control) {
  RECT bounds{Scale(control.Left), Scale(control.Top), Scale(control.Left + control.Width),
              Scale(control.Top + control.Height)};
  if (!control.AutoSize) return bounds;
  const HWND hwnd = Control(control.Id);
  const int length = ::GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  const TWindowDC dc(hwnd);
  RECT extent{};
  const TSelectedObject font(dc.Get(), FontFor(control));
  ::DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent,
              DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
  bounds.right = bounds.left + extent.right;
  bounds.bottom = bounds.top + extent.bottom;
  return bounds;
}

int TWindow::WrappedTextHeight(int id, int width) const {
  const HWND control = Control(id);
  const std::wstring text = ControlText(id);
  const TWindowDC dc(control);
  const TSelectedObject font(dc.Get(), reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT extent{0, 0, width, 0};
  ::DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  return extent.bottom;
}

void TWindow::ShowGlyph(const TControlLayout& control, HWND hwnd) {
  if (control.Glyph == TGlyph::None) return;
  RECT client;
  ::GetClientRect(hwnd, &client);
  if (_wcsicmp(control.ClassName, L"STATIC") == 0) {
    TUniqueIcon icon = CreateGlyphIcon(control.Glyph, static_cast<int>(std::min(client.right, client.bottom)));
    ::SendMessageW(hwnd, STM_SETICON, reinterpret_cast<WPARAM>(icon.Get()), 0);
    FGlyphIcons.push_back(std::move(icon));
    return;
  }
  BUTTON_IMAGELIST images{SharedButtonGlyphs(control.Glyph, Scale(GlyphPixels)), {}, BUTTON_IMAGELIST_ALIGN_CENTER};
  if (::GetWindowTextLengthW(hwnd) > 0) {
    images.uAlign = control.GlyphAbove ? BUTTON_IMAGELIST_ALIGN_TOP : BUTTON_IMAGELIST_ALIGN_LEFT;
    images.margin = control.GlyphAbove ? RECT{0, Scale(3), 0, 0} : RECT{Scale(4), 0, 0, 0};
  }
  ::SendMessageW(hwnd, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images));
}

void TWindow::PlaceControls() {
  // The old fonts and pictures go only after every control has its new ones.
  const std::vector<TFontEntry> previous = std::move(FFonts);
  FFonts.clear();
  const std::vector<TUniqueIcon> previousIcons = std::move(FGlyphIcons);
  FGlyphIcons.clear();
  std::vector<RECT> bounds;
  for (const auto& control : FLayout) bounds.push_back(PlannedBounds(control));
  RECT client;
  ::GetClientRect(FHandle, &client);
  // A control that moves may push the one after it in turn; once more than there are controls
  // would mean a circle, which the tables do not have.
  for (size_t pass = 0; pass < FLayout.size(); ++pass) {
    bool moved = false;
    for (size_t index = 0; index < FLayout.size(); ++index) {
      const int after = FLayout[index].After;
      const auto label = std::find_if(FLayout.begin(), FLayout.end(),
                                      [after](const TControlLayout& c) { return after && c.Id == after; });
      if (label == FLayout.end()) continue;
      RECT& place = bounds[index];
      const int shift = bounds[static_cast<size_t>(label - FLayout.begin())].right + Scale(LabelGap) - place.left;
      if (shift <= 0) continue;
      place.left += shift;
      place.right = std::max(place.left, std::min(place.right + shift, client.right));
      moved = true;
    }
    if (!moved) break;
  }
  for (size_t index = 0; index < FLayout.size(); ++index) {
    const auto& control = FLayout[index];
    const RECT& place = bounds[index];
    const HWND hwnd = Control(control.Id);
    ::SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(control)), TRUE);
    ShowGlyph(control, hwnd);
  }
}

void TWindow::SelectPage(int page) {
  FPage = page;
  for (const auto& control : FLayout)
    if (control.Page) ::ShowWindow(Control(control.Id), control.Page == page ? SW_SHOWNA : SW_HIDE);
}

std::wstring TWindow::ControlText(int id) const {
  const HWND control = Control(id);
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void TWindow::SetControlText(int id, const std::wstring& text) { ::SetWindowTextW(Control(id), text.c_str()); }

bool TWindow::Checked(int id) const { return ::IsDlgButtonChecked(FHandle, id) == BST_CHECKED; }

void TWindow::SetChecked(int id, bool value) { ::CheckDlgButton(FHandle, id, value ? BST_CHECKED : BST_UNCHECKED); }

void TWindow::SetStyleName(const std::wstring& name) {
  FStyleName = name;
  const bool dark = name == StyleTabletDark;
  if (dark && !FDarkBrush) FDarkBrush = TUniqueBrush(::CreateSolidBrush(DarkBackground));
  for (const auto& control : FLayout) {
    const HWND hwnd = Control(control.Id);
    SetDarkControl(hwnd, dark);
    // Drawn dark through custom drawing; without it, a themed check box would draw its text in
    // the theme's colour, black on the dark page.
    if (_wcsicmp(control.ClassName, L"BUTTON") == 0 && IsCheckBox(control.Style))
      ::SetWindowTheme(hwnd, dark ? L"" : nullptr, dark ? L"" : nullptr);
  }
  if (FHandle) SetDarkFrame(FHandle, dark);
  if (FHandle) ::RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TWindow::EnableDialogKeys(int defaultId) {
  FDefaultId = defaultId;
  FDialogKeys = true;
  ::SetWindowLongPtrW(FHandle, GWL_EXSTYLE, ::GetWindowLongPtrW(FHandle, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  Application().AddDialogWindow(FHandle);
}

namespace {

// Changes a push button's kind and keeps its other style bits (multi-line text...).
void SetButtonType(HWND button, DWORD type) {
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(button, GWL_STYLE));
  ::SendMessageW(button, BM_SETSTYLE, (LOWORD(style) & ~DWORD{BS_TYPEMASK}) | type, TRUE);
}

}  // namespace

HWND TWindow::DefaultFocus() const {
  const HWND first = ::GetNextDlgTabItem(FHandle, nullptr, FALSE);
  return first && first != FHandle && ::IsWindowEnabled(first) ? first : nullptr;
}

void TWindow::FocusControl(HWND control) {
  if (!control || control == FHandle) return;
  const LRESULT code = ::SendMessageW(control, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_HASSETSEL) ::SendMessageW(control, EM_SETSEL, 0, -1);
  ::SetFocus(control);
  FScroll.ShowControl(FHandle, control);
  MarkDefaultButton(control);
}

// As in a dialog: Enter presses a focused push button, elsewhere the default one, and the frame
// shows which.
void TWindow::MarkDefaultButton(HWND focus) {
  const LRESULT code = ::SendMessageW(focus, WM_GETDLGCODE, 0, 0);
  const HWND pressed = code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON) ? focus
                       : FDefaultId                                       ? Control(FDefaultId)
                                                                          : nullptr;
  // One default button in the whole window, also among the buttons of its child windows (tiles).
  ::EnumChildWindows(
      FHandle,
      [](HWND child, LPARAM keep) -> BOOL {
        if (child != reinterpret_cast<HWND>(keep) && (::SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
          SetButtonType(child, BS_PUSHBUTTON);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(pressed));
  if (pressed) SetButtonType(pressed, BS_DEFPUSHBUTTON);
}

// Whether the keyboard focus is on the window or one of its controls; not while another program
// has it or the window is minimised.
bool TWindow::HasKeyboard() const {
  const HWND focus = ::GetFocus();
  return focus && (focus == FHandle || ::IsChild(FHandle, focus));
}

HWND TWindow::KeyboardControl() const {
  const HWND control = HasKeyboard() ? ::GetFocus() : FSavedFocus;
  return control && ::IsChild(FHandle, control) ? control : nullptr;
}

void TWindow::SetKeyboardControl(HWND control) {
  if (HasKeyboard())
    FocusControl(control);
  else
    FSavedFocus = control;
}

// A control of this window that is there to take the keyboard: enabled and shown.
bool TWindow::CanTakeFocus(HWND control) const {
  return control && control != FHandle && ::IsChild(FHandle, control) && ::IsWindowEnabled(control) &&
         ::IsWindowVisible(control);
}

void TWindow::EnsureFocus() {
  if (!FHandle || ::GetActiveWindow() != FHandle || ::IsIconic(FHandle)) return;
  if (CanTakeFocus(::GetFocus())) return;
  FocusControl(DefaultFocus());
}

// The control that has the focus as the window is left, for when it comes back.
void TWindow::SaveFocus() {
  const HWND focus = ::GetFocus();
  if (FDialogKeys && focus && ::IsChild(FHandle, focus)) FSavedFocus = focus;
}

// The control that had the focus when the window was left, while it can still take it.
void TWindow::RestoreFocus() { FocusControl(CanTakeFocus(FSavedFocus) ? FSavedFocus : DefaultFocus()); }

// The colour of the page control's body, which depends on the theme: read from a drawing of it.
COLORREF TWindow::PageColour() {
  if (FPageColour != CLR_INVALID) return FPageColour;
  FPageColour = ::GetSysColor(COLOR_BTNFACE);
  const auto pages = std::find_if(FLayout.begin(), FLayout.end(),
                                  [](const TControlLayout& c) { return _wcsicmp(c.ClassName, WC_TABCONTROLW) == 0; });
  if (pages == FLayout.end()) return FPageColour;
  const HWND tab = Control(pages->Id);
  RECT client;
  ::GetClientRect(tab, &client);
  BITMAPINFO format{};
  format.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, client.bottom, 1, 32};
  void* bits = nullptr;
  const TUniqueMemoryDC memory(::CreateCompatibleDC(nullptr));
  const TUniqueBitmap bitmap(::CreateDIBSection(memory.Get(), &format, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!memory || !bitmap) return FPageColour;
  const TSelectedObject selection(memory.Get(), bitmap.Get());
  ::SendMessageW(tab, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.Get()), PRF_CLIENT | PRF_ERASEBKGND);
  const COLORREF body = ::GetPixel(memory.Get(), client.right / 2, client.bottom - Scale(8));
  if (body != CLR_INVALID) FPageColour = body;
  return FPageColour;
}

// The brush for a control in the dark style, on a page or with a colour of its own; 0 leaves
// it to Windows.
LRESULT TWindow::ControlColour(HDC dc, HWND control, bool isEdit) {
  const int id = ::GetDlgCtrlID(control);
  const auto entry = std::find_if(FLayout.begin(), FLayout.end(), [id](const TControlLayout& c) { return c.Id == id; });
  const bool ownColour = entry != FLayout.end() && entry->TextColor >= 0;
  if (FStyleName == StyleTabletDark) {
    ::SetTextColor(dc, ownColour ? ::GetSysColor(entry->TextColor) : DarkText);
    ::SetBkColor(dc, DarkBackground);
    return reinterpret_cast<LRESULT>(FDarkBrush.Get());
  }
  if (ownColour) ::SetTextColor(dc, ::GetSysColor(entry->TextColor));
  if (entry != FLayout.end() && entry->Page && !isEdit) {
    if (!FPageBrush) FPageBrush = TUniqueBrush(::CreateSolidBrush(PageColour()));
    ::SetBkColor(dc, PageColour());
    return reinterpret_cast<LRESULT>(FPageBrush.Get());
  }
  if (!ownColour) return 0;
  ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

void TWindow::Show() { ::ShowWindow(FHandle, SW_SHOW); }

void TWindow::Hide() { ::ShowWindow(FHandle, SW_HIDE); }

void TWindow::BringToFront() {
  ::ShowWindow(FHandle, ::IsIconic(FHandle) ? SW_RESTORE : SW_SHOW);
  // Raised also where Windows refuses the foreground and only flashes the task bar button.
  ::BringWindowToTop(FHandle);
  ::SetForegroundWindow(FHandle);
}

bool TWindow::Visible() const { return FHandle && ::IsWindowVisible(FHandle); }

namespace {

// The program's other visible, enabled top-level windows, disabled for as long as it lives.
class TOtherWindowsDisabled {
public:
  explicit TOtherWindowsDisabled(HWND modal) : FModal(modal) {
    ::EnumThreadWindows(::GetCurrentThreadId(), &Collect, reinterpret_cast<LPARAM>(this));
    for (const HWND window : FWindows) ::EnableWindow(window, FALSE);
  }
  TOtherWindowsDisabled(const TOtherWindowsDisabled&) = delete;
  TOtherWindowsDisabled& operator=(const TOtherWindowsDisabled&) = delete;
  ~TOtherWindowsDisabled() {
    for (auto window = FWindows.rbegin(); window != FWindows.rend(); ++window)
      if (::IsWindow(*window)) ::EnableWindow(*window, TRUE);
  }

private:
  static BOOL CALLBACK Collect(HWND window, LPARAM context) {
    auto* self = reinterpret_cast<TOtherWindowsDisabled*>(context);
    if (window != self->FModal && ::IsWindowVisible(window) && ::IsWindowEnabled(window))
      self->FWindows.push_back(window);
    return TRUE;
  }
  HWND FModal;
  std::vector<HWND> FWindows;
};

}  // namespace

void TWindow::ShowModal() {
  const HWND previous = ::GetActiveWindow();
  {
    const TOtherWindowsDisabled disabled(FHandle);
    Show();
    ::SetActiveWindow(FHandle);
    while (Visible() && !Application().Terminated()) Application().HandleMessage();
  }
  // The others are enabled before this one hides, so that activation returns to the program.
  Hide();
  if (previous && ::IsWindow(previous)) ::SetActiveWindow(previous);
}

void TWindowTimer::SetEnabled(bool value) {
  if (value == FEnabled || !FWindow.Handle()) return;
  if (value) {
    if (!::SetTimer(FWindow.Handle(), FId, FInterval, nullptr)) RaiseLastOSError(L"SetTimer");
  } else {
    ::KillTimer(FWindow.Handle(), FId);
  }
  FEnabled = value;
}

void TWindow::OnCommand(int, int) {}

LRESULT TWindow::OnNotify(const NMHDR&) { return 0; }

void TWindow::OnTimer(UINT_PTR) {}

void TWindow::OnClose() { Hide(); }

void TWindow::OnPaint(HDC) {}

bool TWindow::OnEraseBackground(HDC dc) {
  if (FStyleName != StyleTabletDark || !FDarkBrush) return false;
  RECT client;
  ::GetClientRect(FHandle, &client);
  ::FillRect(dc, &client, FDarkBrush.Get());
  return true;
}

void TWindow::OnSize(int, int) {}

void TWindow::OnChar(wchar_t) {}

void TWindow::OnDropFiles(TUniqueDrop) {}

bool TWindow::OnContextMenu(HWND, POINT) { return false; }

bool TWindow::OnDrawItem(const DRAWITEMSTRUCT&) { return false; }

void TWindow::OnSetFocus() {
  // The window itself gets the focus when it is activated: it belongs on a control.
  if (FDialogKeys) RestoreFocus();
}

void TWindow::OnFocusMoved(HWND) {}

void TWindow::OnDpiChanged() {}

void TWindow::OnControlColour(HDC, int) {}

SIZE TWindow::OnMinimumClientSize() { return {0, 0}; }

bool TWindow::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void TWindow::ApplyStyle(bool darkMode) {
  const std::wstring style = darkMode ? StyleTabletDark : StyleWindows;
  if (Application().TrySetStyle(style)) SetStyleName(style);
}

LRESULT TWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      // A click may have disabled the control it came from; the keyboard must still work.
      // (Not on notifications such as a lost focus, which come in the middle of a focus change.)
      if (FDialogKeys && HIWORD(wParam) <= 1) EnsureFocus();
      return 0;
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      LRESULT drawn = 0;
      if (header.code == NM_CUSTOMDRAW && FStyleName == StyleTabletDark &&
          DrawDarkButton(*reinterpret_cast<const NMCUSTOMDRAW*>(lParam), drawn))
        return drawn;
      return OnNotify(header);
    }
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_PAINT: {
      const TPaintScope paint(FHandle);
      OnPaint(paint.Get());
      return 0;
    }
    case WM_ERASEBKGND:
      if (OnEraseBackground(reinterpret_cast<HDC>(wParam))) return 1;
      break;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) FitScroll();
      OnSize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_CHAR: OnChar(static_cast<wchar_t>(wParam)); return 0;
    case WM_DROPFILES: OnDropFiles(TUniqueDrop(reinterpret_cast<HDROP>(wParam))); return 0;
    case WM_CONTEXTMENU:
      if (OnContextMenu(reinterpret_cast<HWND>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) return 0;
      break;
    case WM_DRAWITEM:
      if (OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_SETFOCUS: OnSetFocus(); return 0;
    case WM_DIALOG_FOCUS_MOVED:
      // Wine's dialog keys take the frame off every button when the focus moves to a field.
      MarkDefaultButton(reinterpret_cast<HWND>(wParam));
      FScroll.ShowControl(FHandle, reinterpret_cast<HWND>(wParam));
      OnFocusMoved(reinterpret_cast<HWND>(wParam));
      return 0;
    case DM_GETDEFID:
      if (FDefaultId) return MAKELRESULT(FDefaultId, DC_HASDEFID);
      break;
    case WM_NEXTDLGCTL:
      // A multi-line box sends this on Tab and Shift+Tab; only a dialog procedure would act on it.
      if (!FDialogKeys) break;
      FocusControl(LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                  : ::GetNextDlgTabItem(FHandle, ::GetFocus(), wParam != 0));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) SaveFocus();
      break;
    case WM_SYSCOMMAND:
      // Minimising takes the focus off the controls before the window is told it is inactive, or
      // without telling it when no other window takes over.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) SaveFocus();
      break;
    case WM_GETMINMAXINFO: {
      const SIZE least = OnMinimumClientSize();
      if (least.cx <= 0 && least.cy <= 0) break;
      RECT frame{0, 0, least.cx, least.cy};
      ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongPtrW(FHandle, GWL_STYLE)), FALSE,
                                 static_cast<DWORD>(::GetWindowLongPtrW(FHandle, GWL_EXSTYLE)), Dpi());
      auto& info = *reinterpret_cast<MINMAXINFO*>(lParam);
      info.ptMinTrackSize.x = std::max(info.ptMinTrackSize.x, frame.right - frame.left);
      info.ptMinTrackSize.y = std::max(info.ptMinTrackSize.y, frame.bottom - frame.top);
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(FHandle, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      PlaceControls();
      FScroll.Forget();
      FitScroll();
      OnDpiChanged();
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      const auto dc = reinterpret_cast<HDC>(wParam);
      const auto control = reinterpret_cast<HWND>(lParam);
      LRESULT brush = ControlColour(dc, control, message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX);
      if (!brush) brush = ::DefWindowProcW(FHandle, message, wParam, lParam);
      OnControlColour(dc, ::GetDlgCtrlID(control));
      return brush;
    }
    default: {
      // A window taller than its work area scrolls; others may scroll their own way.
      if ((message == WM_VSCROLL || message == WM_MOUSEWHEEL) && FScroll.HandleMessage(FHandle, message, wParam))
        return 0;
      LRESULT result = 0;
      if (OnMessage(message, wParam, lParam, result)) return result;
      break;
    }
  }
  return ::DefWindowProcW(FHandle, message, wParam, lParam);
}

LRESULT CALLBACK TWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    window->FHandle = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<TWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    Application().RemoveDialogWindow(hwnd);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    window->FHandle = nullptr;
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  LRESULT result = 0;
  bool handled = false;
  CallGuarded([&] {
    result = window->HandleMessage(message, wParam, lParam);
    handled = true;
  });
  Application().WakeIfTerminated();
  return handled ? result : ::DefWindowProcW(hwnd, message, wParam, lParam);
}
