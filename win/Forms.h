#pragma once
// The window toolkit the programs stand on: the base of every window (class registration,
// `this` kept with the window, exceptions stopped at the window procedure and shown by the
// application's error handler) and window timers.
//
// A window derives from TWindow: its constructor calls CreateHandle and CreateLayout with its
// control table, and it overrides the On... handlers of the message families it needs.
#include <windows.h>

#include <string>
#include <vector>

#include "Application.h"
#include "ClientScroll.h"
#include "Glyphs.h"
#include "Win32.h"

// One control of a window's layout. Places are in pixels at 96 DPI, in client coordinates of
// the window, and are scaled to the window's monitor.
struct TControlLayout {
  int Id;
  const wchar_t* ClassName;  // "BUTTON", "EDIT", "STATIC", WC_TABCONTROLW...
  std::wstring Text;         // English; translated when the control is made
  int Left, Top, Width, Height;
  DWORD Style = 0;  // added to WS_CHILD | WS_VISIBLE
  int Page = 0;     // 0: always shown; otherwise shown only while that page is selected
  bool Bold = false;
  bool Italic = false;
  const wchar_t* FontFace = nullptr;  // null: the window's font
  int FontPixels = 0;                 // 0: the window's size
  std::wstring Hint = {};             // English; translated when the tooltip is made
  int TextColor = -1;                 // a system colour index (COLOR_...), or -1 for the style's
  // A push button's picture, left of its caption (centred without one); an SS_ICON static shows
  // it filling the control. Drawn at the window's DPI.
  TGlyph Glyph = TGlyph::None;
  bool GlyphAbove = false;  // the button's picture above its caption
  // A label as wide and high as its text in the window's language; Width and Height unused.
  bool AutoSize = false;
  // The id of a label this control stays to the right of: when the label's text reaches further
  // than planned, the control moves right, within the window.
  int After = 0;
};

// A label as wide and high as its text in the window's language.
TControlLayout AutoSizeLabel(int id, std::wstring text, int left, int top);

// Moves a top-level window, and shrinks it where it is larger, so that its whole frame lies in
// the work area of its nearest monitor; a minimised or maximised one gets such bounds to return to.
void KeepInWorkArea(HWND form);

class TWindow {
public:
  TWindow() = default;
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;
  virtual ~TWindow();

  HWND Handle() const { return FHandle; }
  // Shows without blocking; Hide keeps the window and all it holds.
  void Show();
  void Hide();
  // Shows the window restored from the task bar and in front of the others, with the keyboard.
  void BringToFront();
  bool Visible() const;
  // Shows the window with the program's other windows disabled and runs a nested message loop
  // until it is hidden or destroyed, or termination is requested; then enables them again.
  void ShowModal();
  // Whether the program may end now (TApplication::TerminateWhenAllowed); a window whose work
  // would be lost asks its user first, and may run a message loop while it asks.
  virtual bool QueryEnd() { return true; }

  HWND Control(int id) const { return ::GetDlgItem(FHandle, id); }
  std::wstring ControlText(int id) const;
  void SetControlText(int id, const std::wstring& text);
  bool Checked(int id) const;
  void SetChecked(int id, bool value);
  int SelectedPage() const { return FPage; }
  void SelectPage(int page);

  // The style the window draws itself in; StyleTabletDark gives dark colours.
  const std::wstring& StyleName() const { return FStyleName; }
  void SetStyleName(const std::wstring& name);

  // The height in pixels that a control's text takes, in its font, wrapped at `width` pixels.
  int WrappedTextHeight(int id, int width) const;

  // The window's DPI and a 96-DPI length scaled to it.
  UINT Dpi() const;
  int Scale(int value) const;
  // A system metric (SM_CXICON, SM_CXSMICON...) at the window's DPI.
  int Metric(int index) const;

protected:
  // Registers the class once and creates the window; `this` travels with it from WM_NCCREATE on.
  void CreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const std::wstring& caption, int x, int y,
                    int width, int height, HWND parent, HICON icon = nullptr);

  // One handler per message family. A window overrides the ones it needs; the defaults do what
  // Windows does, except where said. The base answers dialog keys, DPI changes and the colours
  // of the controls itself.

  // A command of a control, or IDOK/IDCANCEL from Enter/Esc with dialog keys on.
  virtual void OnCommand(int id, int notifyCode);
  // WM_NOTIFY from a control; the answer goes back to it.
  virtual LRESULT OnNotify(const NMHDR& header);
  // A timer of the window (TWindowTimer) went off.
  virtual void OnTimer(UINT_PTR id);
  // The close box, Alt+F4 or WM_CLOSE from outside. The default hides the window and keeps it.
  virtual void OnClose();
  // Paints the update area; `dc` comes from BeginPaint. The default paints nothing.
  virtual void OnPaint(HDC dc);
  // Fills the background before painting; true when done. The default fills it dark in the dark
  // style and leaves it to the class brush otherwise.
  virtual bool OnEraseBackground(HDC dc);
  // The client area's new size, in pixels.
  virtual void OnSize(int width, int height);
  // A character typed while the window itself has the keyboard.
  virtual void OnChar(wchar_t character);
  // Files dropped on the window (after DragAcceptFiles); they are let go with `drop`.
  virtual void OnDropFiles(TUniqueDrop drop);
  // The context menu key or a right-click; `at` is in screen coordinates, (-1, -1) from the
  // keyboard. False leaves it to Windows.
  virtual bool OnContextMenu(HWND source, POINT at);
  // An owner-drawn control's item; false leaves it to Windows.
  virtual bool OnDrawItem(const DRAWITEMSTRUCT& item);
  // The window itself got the keyboard. With dialog keys on, the default passes it on to the
  // control that had it last.
  virtual void OnSetFocus();
  // The dialog keys (Tab, the arrows) moved the keyboard focus to `control`.
  virtual void OnFocusMoved(HWND control);
  // The window moved to a monitor with another DPI; its controls are already scaled and placed.
  virtual void OnDpiChanged();
  // A control's own text colour, set after the style's colours are chosen.
  virtual void OnControlColour(HDC dc, int id);
  // The smallest client area, in pixels, that keeps the controls apart: the frame is not dragged
  // smaller. The default, {0, 0}, leaves it to Windows.
  virtual SIZE OnMinimumClientSize();
  // A message of the window's own (WM_APP..., registered ones, or one no family above covers):
  // true when handled, with `result` its answer.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // The style the settings ask for: dark when `darkMode` is on and the application can draw it.
  void ApplyStyle(bool darkMode);

  // Creates the controls in table order (so the first is first in Tab order and on top),
  // translated, scaled and with their fonts and pictures; page 1 is selected when there are pages. `fontFace` and
  // `fontPixels` give the window's font; none means the system's message font.
  void CreateLayout(std::vector<TControlLayout> layout, const wchar_t* fontFace = nullptr, int fontPixels = 0);
  // Tab, arrow keys, Enter (to `defaultId`) and Esc (IDCANCEL) work as in a dialog, also in a
  // multi-line box; the keyboard focus stays on a control when the window is activated again or
  // a command disables the focused control.
  void EnableDialogKeys(int defaultId);
  // The control that takes the focus when none of the window's controls has it: the first that
  // Tab reaches.
  virtual HWND DefaultFocus() const;
  // Puts the focus on DefaultFocus when the focus is on no enabled control of the active window
  // (not while it is minimised: the control that had the focus gets it back on restoring).
  void EnsureFocus();
  // Moves the focus to `control` as Tab does: an edit's text is selected.
  void FocusControl(HWND control);
  // The control that has the keyboard focus or, while the window is inactive, the one that gets
  // it back when the window is activated; null when none.
  HWND KeyboardControl() const;
  // Moves the focus to `control` (FocusControl) or, while the window is inactive, makes it the
  // one that gets the focus back; null leaves that to DefaultFocus.
  void SetKeyboardControl(HWND control);
  // The outer size for a client area of 96-DPI pixels, centred in the work area of the window's
  // monitor and shrunk to it where it is larger. A window of fixed size that a short work area
  // shrinks scrolls its controls vertically, and is widened by its scroll bar where there is room.
  void SetClientSizeCentred(int width, int height);

private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Sends a message to its family's handler; what none handles goes to DefWindowProcW.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  HFONT FontFor(const TControlLayout& control);
  void PlaceControls();
  RECT PlannedBounds(const TControlLayout& control);
  void ShowGlyph(const TControlLayout& control, HWND hwnd);
  LRESULT ControlColour(HDC dc, HWND control, bool isEdit);
  COLORREF PageColour();
  bool CanTakeFocus(HWND control) const;
  // Gives the default frame to the push button Enter presses while `focus` has the keyboard.
  void MarkDefaultButton(HWND focus);
  bool HasKeyboard() const;
  void SaveFocus();
  void RestoreFocus();
  void FitScroll();

  HWND FHandle = nullptr;
  std::vector<TControlLayout> FLayout;
  const wchar_t* FFontFace = nullptr;
  int FFontPixels = 0;
  struct TFontEntry {
    std::wstring Face;
    int Pixels;
    bool Bold, Italic;
    TUniqueFont Font;
  };
  std::vector<TFontEntry> FFonts;
  std::vector<TUniqueIcon> FGlyphIcons;
  HWND FToolTip = nullptr;
  int FPage = 0;
  int FDefaultId = 0;
  bool FDialogKeys = false;
  HWND FSavedFocus = nullptr;
  std::wstring FStyleName = StyleWindows;
  TUniqueBrush FDarkBrush;
  COLORREF FPageColour = CLR_INVALID;
  TUniqueBrush FPageBrush;
  // The client area as designed, in 96-DPI pixels; empty for a window that sizes its own controls.
  SIZE FDesignedClient{};
  TClientScroll FScroll;
  bool FFittingScroll = false;
};

// A timer of a window: WM_TIMER with its id reaches the window while it is enabled; it stops
// when its owner goes.
class TWindowTimer {
public:
  TWindowTimer(const TWindow& window, UINT_PTR id, UINT intervalMs) : FWindow(window), FId(id), FInterval(intervalMs) {}
  TWindowTimer(const TWindowTimer&) = delete;
  TWindowTimer& operator=(const TWindowTimer&) = delete;
  ~TWindowTimer() { SetEnabled(false); }

  UINT_PTR Id() const { return FId; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);

private:
  const TWindow& FWindow;
  UINT_PTR FId;
  UINT FInterval;
  bool FEnabled = false;
};
