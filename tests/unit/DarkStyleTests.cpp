/*
 * Draws each button and the tab control of a window in the tablet dark style and judges their
 * pixels. Faces must be dark, with marks bright enough to read. The default button and the
 * selected tab must show the highlight colour and the others must not, and focus must change how a
 * button is drawn. Each test starts the application before the window is made and shuts it down
 * afterwards.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>

#include "ControlPixels.h"
#include "Forms.h"

namespace {

// Control identifiers from 1 upward, used both to lay out the window and to find its controls
// again.
enum { Save = 1, Cancel, Folder, Check, Browse, Pages };

// The kinds of control the launcher's windows have, each drawn by Windows in light colours.
class TDarkWindow : public TWindow {
public:
  // Lays out one of each kind: a default Save button and a textless Browse button, both with
  // glyphs, a plain button, a multiline button, a check box and a tab control across the top.
  TDarkWindow() {
    CreateHandle(L"Quorvel.Test.DarkWindow", 0, WS_OVERLAPPED | WS_CAPTION, L"Dark", 0, 0, 0, 0, nullptr);
    SetClientSizeCentred(420, 260);
    TControlLayout save{Save, L"BUTTON", L"Save", 300, 220, 100, 25, WS_TABSTOP | BS_DEFPUSHBUTTON};
    save.Glyph = TGlyph::Save;
    TControlLayout browse{Browse, L"BUTTON", L"", 380, 60, 25, 27, BS_PUSHBUTTON};
    browse.Glyph = TGlyph::Browse;
    CreateLayout({save,
                  {Cancel, L"BUTTON", L"Cancel", 190, 220, 100, 25, WS_TABSTOP | BS_PUSHBUTTON},
                  {Folder, L"BUTTON", L"Open the log directory in Windows Explorer", 20, 120, 300, 57,
                   WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE, 1},
                  {Check, L"BUTTON", L"Activate logging", 20, 60, 200, 25, WS_TABSTOP | BS_AUTOCHECKBOX, 1},
                  browse,
                  {Pages, WC_TABCONTROLW, L"", 0, 0, 420, 210, WS_TABSTOP | WS_CLIPSIBLINGS}});
    // Each tab is appended at the current count, so the tabs keep this order with indices 0 to 2.
    for (const wchar_t* name : {L"Standards", L"Logging", L"Editor"}) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<wchar_t*>(name);
      TabCtrl_InsertItem(Control(Pages), TabCtrl_GetItemCount(Control(Pages)), &item);
    }
    EnableDialogKeys(Save);
    SetStyleName(StyleTabletDark);
  }
};

class DarkStyleTest : public testing::Test {
protected:
  void SetUp() override { Application().Initialize(L"test"); }
  void TearDown() override { Application().Shutdown(); }
};

}  // namespace

// Brightness is the mean of red, green and blue, from 0 to 255. The median stands for the face
// because text or a glyph covers few pixels. Each button is drawn enabled and then disabled, and
// it is enabled again afterwards.
TEST_F(DarkStyleTest, EveryButtonIsDarkWithReadableTextEnabledOrNot) {
  TDarkWindow window;
  window.Show();
  window.SetChecked(Check, true);
  for (const int id : {Save, Cancel, Folder, Check, Browse}) {
    const HWND button = window.Control(id);
    for (const bool enabled : {true, false}) {
      ::EnableWindow(button, enabled);
      const TControlPixels drawn = DrawnPixels(button);
      const int face = MedianBrightness(drawn);
      EXPECT_LT(face, 80) << "button " << id << " enabled " << enabled;
      // Its text or picture stands out from the face: fainter when disabled, yet readable.
      EXPECT_GT(MaxBrightness(drawn) - face, enabled ? 120 : 60) << "button " << id << " enabled " << enabled;
    }
    ::EnableWindow(button, TRUE);
  }
}

// The pixels of plain are Cancel as drawn before it has focus, kept to compare with later.
TEST_F(DarkStyleTest, TheDefaultButtonAndTheFocusedOneAreMarked) {
  TDarkWindow window;
  window.Show();
  const auto plain = DrawnPixels(window.Control(Cancel)).Pixels;
  // The default button's frame has the accent colour, which no other button shows.
  const auto accent = [](const TControlPixels& drawn) {
    // Pixels count only when they match the system highlight colour exactly.
    return std::count(drawn.Pixels.begin(), drawn.Pixels.end(), ::GetSysColor(COLOR_HIGHLIGHT));
  };
  EXPECT_GT(accent(DrawnPixels(window.Control(Save))), 100);
  EXPECT_EQ(accent(DrawnPixels(window.Control(Cancel))), 0);
  // The keyboard's place, once the keyboard is in use.
  ::SendMessageW(window.Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  ::SetFocus(window.Control(Cancel));
  // Clearing the hide-focus UI state lets focus marks be drawn, so the focused Cancel must differ
  // from its earlier pixels.
  EXPECT_NE(DrawnPixels(window.Control(Cancel)).Pixels, plain);
}

// Tried with the first and then the last tab selected, so the mark must follow the selection.
TEST_F(DarkStyleTest, OnlyTheSelectedTabCarriesTheAccentMark) {
  TDarkWindow window;
  window.Show();
  const HWND pages = window.Control(Pages);
  for (const int selected : {0, 2}) {
    TabCtrl_SetCurSel(pages, selected);
    const TControlPixels drawn = DrawnPixels(pages);
    for (int tab = 0; tab < TabCtrl_GetItemCount(pages); ++tab) {
      RECT place;
      TabCtrl_GetItemRect(pages, tab, &place);
      int marked = 0;
      // The scan starts two rows above each tab's rectangle, clamped at the control's top, so that
      // a mark drawn over the tab is counted too. The selected tab needs more marked pixels than
      // one row of its width, and the other tabs need none.
      for (int y = std::max(0L, place.top - 2); y < place.bottom; ++y)
        for (int x = place.left; x < place.right; ++x) marked += drawn.At(x, y) == ::GetSysColor(COLOR_HIGHLIGHT);
      if (tab == selected)
        EXPECT_GT(marked, place.right - place.left) << "tab " << tab;
      else
        EXPECT_EQ(marked, 0) << "tab " << tab;
    }
  }
}
