// Every text of every window fits its control, wrapped texts included, and keeps a margin to the
// controls beside it, in the language the test runs in: ctest runs this program once under
// LANG=en_US.UTF-8 and once under LANG=de_DE.UTF-8, and the 144-DPI end-to-end test runs it at
// 150 % in both. Texts are measured in the control's own font, as Windows draws them.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <uxtheme.h>
#include <vssym32.h>

#include "Container.h"
#include "Dirrow.LogForm.h"
#include "Dirrow.MainForm.h"
#include "Dirrow.NotificationFrame.h"
#include "Dirrow.TileRules.h"
#include "FakeSettings.h"
#include "Format.h"
#include "GnuGetText.Windows.h"
#include "GnuGetText.h"
#include "Quorvel.AppConfigForm.h"
#include "Quorvel.DelayForm.h"
#include "Quorvel.SettingsForm.h"
#include "RecordingUtility.h"

namespace {

std::wstring ClassOf(HWND control) {
  wchar_t name[64];
  return std::wstring(name, static_cast<size_t>(::GetClassNameW(control, name, 64)));
}

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

int Scaled(HWND control, int pixels) { return ::MulDiv(pixels, static_cast<int>(::GetDpiForWindow(control)), 96); }

// The room `text` takes in the control's font: on one line, or broken into lines `width` wide.
SIZE Extent(HWND control, const std::wstring& text, UINT format, int width = 0) {
  const TWindowDC dc(control);
  const TSelectedObject font(dc.Get(), reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT extent{0, 0, width, 0};
  ::DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent, format | DT_CALCRECT | DT_EXPANDTABS);
  return {extent.right, extent.bottom};
}

// The least room, in pixels at 96 DPI, between a label's text and a control beside it.
constexpr int LabelMargin = 4;

// Shown, or shown with its window: the windows under test need not be on the screen.
bool Shown(HWND control) { return ::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE; }

RECT BoundsInParent(HWND control) {
  RECT bounds;
  ::GetWindowRect(control, &bounds);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

// Collects every text that does not fit, with what it needs and what it has.
class TTextFit {
public:
  explicit TTextFit(std::wstring window) : FWindow(std::move(window)) {}

  // Checks the direct children of `parent` that are shown now.
  void Check(HWND parent) {
    for (HWND control = ::GetWindow(parent, GW_CHILD); control; control = ::GetWindow(control, GW_HWNDNEXT)) {
      if (!Shown(control)) continue;
      const std::wstring kind = ClassOf(control);
      if (_wcsicmp(kind.c_str(), L"Static") == 0) CheckLabel(parent, control);
      if (_wcsicmp(kind.c_str(), L"Button") == 0) CheckButton(control);
      if (_wcsicmp(kind.c_str(), L"ComboBox") == 0) CheckItems(control);
      if (kind == STATUSCLASSNAMEW) CheckPanels(control);
    }
  }

  const std::vector<std::wstring>& Problems() const { return FProblems; }

private:
  void Report(const std::wstring& text, const std::wstring& problem) {
    FProblems.push_back(FWindow + L": \"" + text + L"\" " + problem);
  }

  void Compare(const std::wstring& text, SIZE needed, SIZE room) {
    if (needed.cx > room.cx || needed.cy > room.cy)
      Report(text, Format(L"needs %d x %d, has %d x %d", {needed.cx, needed.cy, room.cx, room.cy}));
  }

  void CheckLabel(HWND parent, HWND label) {
    const LONG style = ::GetWindowLongW(label, GWL_STYLE);
    const LONG type = style & SS_TYPEMASK;
    const std::wstring text = TextOf(label);
    // Pictures, and texts that are cut with an ellipsis by design.
    if (text.empty() || (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP) ||
        (style & SS_ELLIPSISMASK))
      return;
    RECT client;
    ::GetClientRect(label, &client);
    const UINT prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    const SIZE needed = type == SS_LEFTNOWORDWRAP ? Extent(label, text, DT_SINGLELINE | prefix)
                                                  : Extent(label, text, DT_WORDBREAK | prefix, client.right);
    Compare(text, needed, {client.right, client.bottom});
    // The text as drawn must not run under another control, nor under another label's text.
    if (type != SS_LEFT && type != SS_LEFTNOWORDWRAP) return;
    const RECT drawn = TextBounds(label);
    for (HWND other = ::GetWindow(parent, GW_CHILD); other; other = ::GetWindow(other, GW_HWNDNEXT)) {
      const std::wstring kind = ClassOf(other);
      if (other == label || !Shown(other) || kind == WC_TABCONTROLW || kind == L"Dirrow.Panel") continue;
      const RECT bounds = TextBounds(other);
      RECT common;
      RECT withMargin = drawn;
      ::InflateRect(&withMargin, Scaled(label, LabelMargin), 0);
      if (::IntersectRect(&common, &drawn, &bounds))
        Report(text, L"runs under \"" + TextOf(other) + L"\" (" + kind + L")");
      else if (::IntersectRect(&common, &withMargin, &bounds))
        Report(text, L"touches \"" + TextOf(other) + L"\" (" + kind + L") beside it");
    }
  }

  // Where a left-aligned label draws its text; the whole control for any other.
  static RECT TextBounds(HWND control) {
    RECT bounds = BoundsInParent(control);
    const LONG style = ::GetWindowLongW(control, GWL_STYLE);
    const LONG type = style & SS_TYPEMASK;
    const std::wstring text = TextOf(control);
    if (_wcsicmp(ClassOf(control).c_str(), L"Static") != 0 || text.empty() ||
        (type != SS_LEFT && type != SS_LEFTNOWORDWRAP))
      return bounds;
    const UINT prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    const SIZE needed = type == SS_LEFTNOWORDWRAP
                            ? Extent(control, text, DT_SINGLELINE | prefix)
                            : Extent(control, text, DT_WORDBREAK | prefix, bounds.right - bounds.left);
    bounds.right = bounds.left + needed.cx;
    bounds.bottom = bounds.top + needed.cy;
    return bounds;
  }

  void CheckButton(HWND button) {
    const LONG style = ::GetWindowLongW(button, GWL_STYLE);
    const LONG type = style & BS_TYPEMASK;
    const std::wstring text = TextOf(button);
    if (text.empty() || type == BS_GROUPBOX) return;
    RECT client;
    ::GetClientRect(button, &client);
    // The frame and the room Windows leaves around a caption, which it also breaks into lines.
    SIZE room{client.right - 2 * Scaled(button, 8), client.bottom - 2 * Scaled(button, 2)};
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
        type == BS_3STATE || type == BS_AUTO3STATE) {
      room = {client.right - Scaled(button, 13 + 6), client.bottom};
    } else {
      BUTTON_IMAGELIST images{};
      if (::SendMessageW(button, BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images)) && images.himl) {
        int width = 0, height = 0;
        ::ImageList_GetIconSize(images.himl, &width, &height);
        if (images.uAlign == BUTTON_IMAGELIST_ALIGN_TOP || images.uAlign == BUTTON_IMAGELIST_ALIGN_BOTTOM)
          room.cy -= height + images.margin.top + images.margin.bottom;
        else
          room.cx -= width + images.margin.left + images.margin.right;
      }
    }
    const SIZE needed =
        (style & BS_MULTILINE) ? WrappedCaption(button, text, client) : Extent(button, text, DT_SINGLELINE);
    Compare(text, needed, room);
  }

  // A push button breaks its caption into lines as wide as its content area, then draws them
  // into a box just as wide as the widest line. Wine draws them a pixel narrower, which can break
  // a wrapped caption once more: a word moves down and the last line falls below the box, cut in
  // half. A wrapped caption must keep its number of lines when drawn a little narrower.
  static SIZE WrappedCaption(HWND button, const std::wstring& text, const RECT& client) {
    RECT content = client;
    ::InflateRect(&content, -2, -2);
    const HTHEME theme = ::GetWindowTheme(button);
    if (theme) {
      const TWindowDC dc(button);
      ::GetThemeBackgroundContentRect(theme, dc.Get(), BP_PUSHBUTTON, PBS_NORMAL, &client, &content);
    }
    const SIZE lines = Extent(button, text, DT_WORDBREAK, content.right - content.left);
    if (lines.cy <= Extent(button, text, DT_SINGLELINE).cy) return lines;
    const SIZE drawn = Extent(button, text, DT_WORDBREAK, lines.cx - Scaled(button, 2));
    return {lines.cx, std::max(lines.cy, drawn.cy)};
  }

  void CheckItems(HWND combo) {
    RECT client;
    ::GetClientRect(combo, &client);
    const SIZE room{client.right - ::GetSystemMetricsForDpi(SM_CXVSCROLL, ::GetDpiForWindow(combo)) - Scaled(combo, 8),
                    client.bottom};
    const auto count = static_cast<WPARAM>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (WPARAM item = 0; item < count; ++item) {
      std::wstring text(static_cast<size_t>(::SendMessageW(combo, CB_GETLBTEXTLEN, item, 0)) + 1, L'\0');
      text.resize(
          static_cast<size_t>(::SendMessageW(combo, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()))));
      Compare(text, Extent(combo, text, DT_SINGLELINE), room);
    }
  }

  void CheckPanels(HWND bar) {
    const auto parts = static_cast<WPARAM>(::SendMessageW(bar, SB_GETPARTS, 0, 0));
    for (WPARAM part = 0; part < parts; ++part) {
      RECT bounds;
      ::SendMessageW(bar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&bounds));
      std::wstring text(LOWORD(::SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0)) + 1, L'\0');
      text.resize(LOWORD(::SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()))));
      if (text.empty()) continue;
      Compare(text, Extent(bar, text, DT_SINGLELINE),
              {bounds.right - bounds.left - Scaled(bar, 6), bounds.bottom - bounds.top});
    }
  }

  std::wstring FWindow;
  std::vector<std::wstring> FProblems;
};

std::wstring Lines(const std::vector<std::wstring>& problems) {
  std::wstring lines;
  for (const auto& problem : problems) lines += problem + L"\n";
  return lines;
}

class TNoCommandLine : public ICommandLine {
public:
  Variant GetParameter(const std::wstring&) override { return {}; }
  void ShowUsage() override {}
};

// The windows translate themselves through the catalogues embedded in this test, as in the programs.
class TProgramCatalogues : public testing::Environment {
public:
  void SetUp() override { UseProgramCatalogues(); }
};
testing::Environment* const ProgramCatalogues = testing::AddGlobalTestEnvironment(new TProgramCatalogues);

class TextFit : public testing::Test {
protected:
  void SetUp() override {
    Application().Initialize(L"test");
    Application().OnException = [this](std::exception_ptr error) { Errors.push_back(ExceptionMessage(error)); };
    GlobalContainer().Clear();
    GlobalContainer().RegisterDelegate<IUtility>(
        [utility = Utility]() -> std::shared_ptr<IUtility> { return utility; });
    GlobalContainer().RegisterDelegate<ISettings>(
        [settings = Settings]() -> std::shared_ptr<ISettings> { return settings; });
    GlobalContainer().RegisterDelegate<ICommandLine>(
        []() -> std::shared_ptr<ICommandLine> { return std::make_shared<TNoCommandLine>(); });
    GlobalContainer().RegisterDelegate<ITrysilDatabase>([]() -> std::shared_ptr<ITrysilDatabase> { return nullptr; });
    GlobalContainer().Build();
  }
  void TearDown() override {
    GlobalContainer().Clear();
    Application().OnException = nullptr;
    Application().Shutdown();
    EXPECT_TRUE(Errors.empty()) << Lines(Errors);
  }

  std::shared_ptr<TRecordingUtility> Utility = std::make_shared<TRecordingUtility>();
  std::shared_ptr<TFakeSettings> Settings = std::make_shared<TFakeSettings>();
  std::vector<std::wstring> Errors;
};

}  // namespace

TEST(TextFitLanguage, TheWindowsSpeakTheLanguageOfTheRun) {
  const bool german = EnvironmentVariable(L"LANG").starts_with(L"de");
  EXPECT_EQ(Tr(L"Reload"), german ? L"Neu laden" : L"Reload");
}

TEST_F(TextFit, ConfigurationEditor) {
  TAppConfigForm form;
  TTextFit fit(L"editor");
  form.SetEditMode(true);
  fit.Check(form.Handle());
  EXPECT_TRUE(fit.Problems().empty()) << Lines(fit.Problems());
}

TEST_F(TextFit, SettingsWindowOnEveryPage) {
  TSettingsForm form;
  TTextFit fit(L"settings");
  for (int page = 1; page <= 4; ++page) {
    form.SelectPage(page);
    fit.Check(form.Handle());
  }
  EXPECT_TRUE(fit.Problems().empty()) << Lines(fit.Problems());
}

TEST_F(TextFit, CountdownWindow) {
  TDelayForm form;
  // The longest time it shows: a day's delay.
  form.SetDelayInSeconds(86400);
  TTextFit fit(L"countdown");
  fit.Check(form.Handle());
  EXPECT_TRUE(fit.Problems().empty()) << Lines(fit.Problems());
}

TEST_F(TextFit, OverviewAndTile) {
  Dirrow::TMainForm overview;
  TTextFit fit(L"overview");
  fit.Check(overview.Handle());
  Dirrow::TTileActions actions([] {});
  Dirrow::TNotificationFrame tile(overview.Handle(), actions);
  // The longest texts a tile shows: years since the last run, and a failed check.
  tile.SetControlText(Dirrow::TNotificationFrame::lblLastExecution, Dirrow::FormatTimeSince(1.0, 4000.5));
  tile.SetControlText(Dirrow::TNotificationFrame::lblStatus, Tr(L"ERROR"));
  TTextFit tileFit(L"tile");
  tileFit.Check(tile.Handle());
  EXPECT_TRUE(fit.Problems().empty()) << Lines(fit.Problems());
  EXPECT_TRUE(tileFit.Problems().empty()) << Lines(tileFit.Problems());
}

TEST_F(TextFit, HistoryWindow) {
  TLogForm form;
  // A four-digit count of runs in the status bar.
  ::SendMessageW(form.Control(TLogForm::StatusBar1), SB_SETTEXTW, 0,
                 reinterpret_cast<LPARAM>(Format(Tr(L"%d records found"), {1234}).c_str()));
  TTextFit fit(L"history");
  fit.Check(form.Handle());
  EXPECT_TRUE(fit.Problems().empty()) << Lines(fit.Problems());
}
