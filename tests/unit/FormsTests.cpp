#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Forms.h"
#include "MessagePump.h"
#include "Quorvel.Exceptions.h"

namespace {

class ApplicationTest : public testing::Test {
protected:
  void SetUp() override {
    Application().Initialize(L"test");
    Application().OnException = [this](std::exception_ptr error) { Errors.push_back(ExceptionMessage(error)); };
  }
  void TearDown() override {
    Application().OnException = nullptr;
    Application().Shutdown();
  }
  std::vector<std::wstring> Errors;
};

}  // namespace

TEST_F(ApplicationTest, QueuedWorkFromAnotherThreadRunsOnTheMainThread) {
  const DWORD mainThread = ::GetCurrentThreadId();
  std::atomic<DWORD> ranOn{0};
  std::thread worker([&] { Application().Queue([&] { ranOn = ::GetCurrentThreadId(); }); });
  worker.join();
  EXPECT_EQ(ranOn.load(), 0u) << "queued work must wait for the message loop";
  ASSERT_TRUE(PumpUntil([&] { return ranOn.load() != 0; }, 5000));
  EXPECT_EQ(ranOn.load(), mainThread);
}

TEST_F(ApplicationTest, AnExceptionInQueuedWorkIsReportedAndLaterWorkStillRuns) {
  bool laterRan = false;
  Application().Queue([] { throw Exception(L"broken step"); });
  Application().Queue([&] { laterRan = true; });
  ASSERT_TRUE(PumpUntil([&] { return laterRan; }, 5000));
  EXPECT_EQ(Errors, (std::vector<std::wstring>{L"broken step"}));
}

TEST_F(ApplicationTest, ATerminationRequestedBeforeTheLoopEndsItAtItsFirstTurn) {
  bool codeAfterRequestRan = false;
  Application().Queue([&] {
    Application().Terminate();
    codeAfterRequestRan = true;
  });
  static bool timedOut = false;
  const UINT_PTR watchdog = ::SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) {
    timedOut = true;
    Application().Terminate();
  });
  Application().Run();
  ::KillTimer(nullptr, watchdog);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(codeAfterRequestRan);
  EXPECT_TRUE(Application().Terminated());
  // No WM_QUIT was posted: a message box shown now would not be closed by it.
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(ApplicationTest, WorkQueuedAfterShutdownIsDropped) {
  Application().Shutdown();
  bool ran = false;
  Application().Queue([&] { ran = true; });
  PumpFor(200);
  EXPECT_FALSE(ran);
}

TEST(CallGuarded, StopsEveryKindOfException) {
  std::vector<std::wstring> errors;
  Application().OnException = [&](std::exception_ptr error) { errors.push_back(ExceptionMessage(error)); };
  CallGuarded([] { throw Exception(L"ours"); });
  CallGuarded([] { throw std::runtime_error("std"); });
  CallGuarded([] { throw 42; });
  Application().OnException = nullptr;
  EXPECT_EQ(errors, (std::vector<std::wstring>{L"ours", L"std", L"Unknown exception"}));
}

namespace {

// A window with a small layout on two pages that records its commands.
class TLayoutWindow : public TWindow {
public:
  TLayoutWindow() {
    CreateHandle(L"Quorvel.Test.LayoutWindow", 0, WS_OVERLAPPEDWINDOW, L"Layout", 0, 0, 300, 200, nullptr);
    TControlLayout bold{2, L"EDIT", L"first page", 10, 40, 100, 25, WS_TABSTOP, 1};
    bold.Bold = true;
    CreateLayout({{1, L"BUTTON", L"Always", 10, 10, 80, 25, WS_TABSTOP},
                  bold,
                  {3, L"EDIT", L"second page", 10, 40, 100, 25, WS_TABSTOP, 2}});
    EnableDialogKeys(1);
  }
  void OnCommand(int id, int notifyCode) override {
    if (notifyCode == BN_CLICKED) Commands.push_back(id);
  }
  std::vector<int> Commands;
};

std::wstring FaceOf(HWND control, LONG* weight) {
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  *weight = font.lfWeight;
  return font.lfFaceName;
}

}  // namespace

TEST_F(ApplicationTest, ALayoutIsCreatedInOneCallWithPagesFontsAndCommands) {
  TLayoutWindow window;
  window.Show();
  EXPECT_EQ(window.ControlText(1), L"Always");
  EXPECT_EQ(window.ControlText(2), L"first page");
  RECT place;
  ::GetWindowRect(window.Control(2), &place);
  ::MapWindowPoints(HWND_DESKTOP, window.Handle(), reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ(place.left, window.Scale(10));
  EXPECT_EQ(place.bottom - place.top, window.Scale(25));
  LONG boldWeight = 0, plainWeight = 0;
  EXPECT_EQ(FaceOf(window.Control(2), &boldWeight), FaceOf(window.Control(3), &plainWeight))
      << "the system's message font";
  EXPECT_EQ(boldWeight, FW_BOLD);
  EXPECT_EQ(plainWeight, FW_NORMAL);

  EXPECT_EQ(window.SelectedPage(), 1);
  EXPECT_TRUE(::IsWindowVisible(window.Control(2)));
  EXPECT_FALSE(::IsWindowVisible(window.Control(3)));
  window.SelectPage(2);
  EXPECT_FALSE(::IsWindowVisible(window.Control(2)));
  EXPECT_TRUE(::IsWindowVisible(window.Control(3)));
  EXPECT_TRUE(::IsWindowVisible(window.Control(1)));

  ::SendMessageW(window.Control(1), BM_CLICK, 0, 0);
  // Enter in an edit reaches the default button through the application's loop.
  ::PostMessageW(window.Control(3), WM_KEYDOWN, VK_RETURN, 0);
  PumpFor(100);
  EXPECT_EQ(window.Commands, (std::vector<int>{1, 1}));
  EXPECT_TRUE(Errors.empty());
}

TEST(Styles, OnlyKnownStylesAreAccepted) {
  EXPECT_FALSE(Application().TrySetStyle(L"Carbon"));
  EXPECT_EQ(Application().ActiveStyle(), StyleWindows);
  EXPECT_TRUE(Application().TrySetStyle(StyleTabletDark));
  EXPECT_EQ(Application().ActiveStyle(), StyleTabletDark);
  EXPECT_TRUE(Application().TrySetStyle(StyleWindows));
}

namespace {

// A label that takes the width of its text, with a field that stays to the right of it.
class TLabelWindow : public TWindow {
public:
  explicit TLabelWindow(const wchar_t* text) {
    CreateHandle(L"Quorvel.Test.LabelWindow", 0, WS_OVERLAPPEDWINDOW, L"Labels", 0, 0, 600, 200, nullptr);
    TControlLayout label{1, L"STATIC", text, 10, 10, 0, 21, SS_LEFT};
    label.AutoSize = true;
    TControlLayout field{2, L"EDIT", L"", 100, 10, 50, 25, WS_TABSTOP};
    field.After = 1;
    CreateLayout({label, field});
  }

  RECT Bounds(int id) const {
    RECT bounds;
    ::GetWindowRect(Control(id), &bounds);
    ::MapWindowPoints(HWND_DESKTOP, Handle(), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
  }

  int TextWidth(int id) const {
    const HDC dc = ::GetDC(Control(id));
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(Control(id), WM_GETFONT, 0, 0)));
    const std::wstring text = ControlText(id);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(Control(id), dc);
    return extent.cx;
  }
};

}  // namespace

TEST_F(ApplicationTest, ALabelTakesTheWidthOfItsTextAndAFieldAfterItMovesOnlyWhenItMust) {
  const TLabelWindow shortLabel(L"Id:");
  EXPECT_EQ(shortLabel.Bounds(1).right - shortLabel.Bounds(1).left, shortLabel.TextWidth(1));
  EXPECT_EQ(shortLabel.Bounds(2).left, shortLabel.Scale(100)) << "room enough: the planned place";

  const TLabelWindow longLabel(L"A label that reaches far beyond the field's planned place");
  const RECT label = longLabel.Bounds(1);
  const RECT field = longLabel.Bounds(2);
  EXPECT_EQ(label.right - label.left, longLabel.TextWidth(1));
  EXPECT_GT(field.left, label.right) << "the field stays right of the text";
  EXPECT_EQ(field.right - field.left, longLabel.Scale(50)) << "and keeps its width";
  EXPECT_TRUE(Errors.empty());
}
