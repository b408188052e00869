/*
 * Tests the application and window layer. The Application part covers work queued from other
 * threads, the run loop and requests to terminate, exception reports and CallGuarded. The TWindow
 * part covers layouts with pages, fonts and auto-sized labels, dialog keys and focus, dispatch of
 * each message family to its virtual handler, painting, scrolling of windows taller than the
 * screen, and the QueryEnd question before the program ends. ApplicationTest initializes
 * Application for each test and collects reported exception texts in Errors. Test windows create
 * their handle in the constructor, and PumpUntil and PumpFor run messages so that queued and
 * posted work happens while a test waits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "Forms.h"
#include "KeyPress.h"
#include "MessagePump.h"
#include "Quorvel.Exceptions.h"

namespace {

class ApplicationTest : public testing::Test {
protected:
  // The handler captures this, so TearDown clears it before the fixture is destroyed; Shutdown
  // then drops anything still queued.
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

// Queuing from a worker must not run the work, so ranOn is still 0 after the join. Only the main
// thread's message pumping runs it, on the main thread.
TEST_F(ApplicationTest, QueuedWorkFromAnotherThreadRunsOnTheMainThread) {
  const DWORD mainThread = ::GetCurrentThreadId();
  std::atomic<DWORD> ranOn{0};
  std::thread worker([&] { Application().Queue([&] { ranOn = ::GetCurrentThreadId(); }); });
  worker.join();
  EXPECT_EQ(ranOn.load(), 0u) << "queued work must wait for the message loop";
  ASSERT_TRUE(PumpUntil([&] { return ranOn.load() != 0; }, 5000));
  EXPECT_EQ(ranOn.load(), mainThread);
}

// The first item throws. The error must reach OnException exactly once, and the item queued after
// it must still run.
TEST_F(ApplicationTest, AnExceptionInQueuedWorkIsReportedAndLaterWorkStillRuns) {
  bool laterRan = false;
  Application().Queue([] { throw Exception(L"broken step"); });
  Application().Queue([&] { laterRan = true; });
  ASSERT_TRUE(PumpUntil([&] { return laterRan; }, 5000));
  EXPECT_EQ(Errors, (std::vector<std::wstring>{L"broken step"}));
}

// Terminate inside queued work does not cut that work short, and Run must return at its next turn.
// The watchdog timer ends the loop after five seconds if the request went unnoticed, and timedOut
// shows that happened. It is static because a TIMERPROC lambda cannot capture.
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

namespace {

// A window whose handler runs a loop of its own, as a message box does: it dispatches
// everything, the termination request's wake-up included, until it is answered.
class TNestedLoopWindow : public TWindow {
public:
  // Three private message numbers above WM_APP for the nested-loop scenario.
  static constexpr UINT WM_OPEN_BOX = WM_APP + 10, WM_CHOOSE_EXIT = WM_APP + 11, WM_ANSWER = WM_APP + 12;
  TNestedLoopWindow() { CreateHandle(L"Quorvel.Test.NestedLoopWindow", 0, WS_POPUP, L"", 0, 0, 10, 10, nullptr); }

protected:
  // WM_OPEN_BOX posts WM_CHOOSE_EXIT to itself and then runs its own GetMessage loop, like a
  // message box. WM_CHOOSE_EXIT requests termination inside that loop and posts WM_ANSWER, so the
  // nested loop consumes the request's wake-up before it returns to Run.
  bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) override {
    result = 0;
    switch (message) {
      case WM_OPEN_BOX: {
        ::PostMessageW(Handle(), WM_CHOOSE_EXIT, 0, 0);
        bool answered = false;
        MSG msg;
        // answered is set before the dispatch, so the loop ends right after WM_ANSWER has been
        // handled.
        while (!answered && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
          answered = msg.message == WM_ANSWER;
          ::DispatchMessageW(&msg);
        }
        return true;
      }
      case WM_CHOOSE_EXIT:
        Application().Terminate();
        ::PostMessageW(Handle(), WM_ANSWER, 0, 0);
        return true;
    }
    return false;
  }
};

}  // namespace

// A message sent from another thread is handled inside the main loop's wait for a message:
// the wait must not go on after the handler's own loop took the wake-up.
TEST_F(ApplicationTest, ATerminationSeenByANestedLoopEndsTheMainLoopOnceItReturns) {
  TNestedLoopWindow window;
  static bool timedOut = false;
  // Reset because the static keeps its value if the test body runs again in the same process.
  timedOut = false;
  const UINT_PTR watchdog = ::SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) {
    timedOut = true;
    Application().Terminate();
  });
  // A message sent from another thread is handled on the main thread while Run waits. The sender
  // blocks until the handler returns, so it is joined only after Run.
  std::thread sender([hwnd = window.Handle()] { ::SendMessageW(hwnd, TNestedLoopWindow::WM_OPEN_BOX, 0, 0); });
  Application().Run();
  ::KillTimer(nullptr, watchdog);
  sender.join();
  EXPECT_FALSE(timedOut) << "the main loop went on waiting after the termination request";
  EXPECT_TRUE(Application().Terminated());
}

// Queue after Shutdown must accept the work without raising and never run it, even with 200 ms of
// pumping. TearDown's second Shutdown must also be harmless.
TEST_F(ApplicationTest, WorkQueuedAfterShutdownIsDropped) {
  Application().Shutdown();
  bool ran = false;
  Application().Queue([&] { ran = true; });
  PumpFor(200);
  EXPECT_FALSE(ran);
}

// A box's own loop dispatches the messages of the handler that failed: a timer or a paint that
// fails each time must not open a box per turn.
TEST_F(ApplicationTest, AHandlerThatKeepsFailingOpensOneBoxAtATime) {
  // The handler stands in for a message box: it counts open boxes, and the first one pumps for 300
  // ms. Meanwhile the 10 ms timer keeps throwing through CallGuarded. If a report could start
  // inside an open one, most would reach 2; it must stay 1. The pump ends once at least one box
  // was shown and none is open.
  int open = 0;
  int most = 0;
  int shown = 0;
  Application().OnException = [&](std::exception_ptr) {
    ++shown;
    most = std::max(most, ++open);
    // The first "box" stays open a while and runs its loop, as a message box does.
    if (open == 1) PumpFor(300);
    --open;
  };
  const UINT_PTR timer =
      ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { CallGuarded([] { throw Exception(L"failed"); }); });
  const bool closed = PumpUntil([&] { return shown > 0 && open == 0; }, 5000);
  ::KillTimer(nullptr, timer);
  ASSERT_TRUE(closed);
  EXPECT_EQ(most, 1) << "a second box opened while the first was open";
}

// No fixture runs here, so the handler is set and cleared by hand. An Exception gives its Message,
// a std exception its what() text, and anything else, such as an int, gives "Unknown exception".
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
  // The trailing 1 and 2 of the edits put them on pages 1 and 2. The button has none and stays
  // visible on both pages, as the test checks after SelectPage(2). Only the second control is
  // bold.
  TLayoutWindow() {
    CreateHandle(L"Quorvel.Test.LayoutWindow", 0, WS_OVERLAPPEDWINDOW, L"Layout", 0, 0, 300, 200, nullptr);
    TControlLayout bold{2, L"EDIT", L"first page", 10, 40, 100, 25, WS_TABSTOP, 1};
    bold.Bold = true;
    CreateLayout({{1, L"BUTTON", L"Always", 10, 10, 80, 25, WS_TABSTOP},
                  bold,
                  {3, L"EDIT", L"second page", 10, 40, 100, 25, WS_TABSTOP, 2}});
    // Button 1 is the default that Enter presses.
    EnableDialogKeys(1);
  }
  // Only clicks are recorded, so notifications such as an edit's changes do not clutter Commands.
  void OnCommand(int id, int notifyCode) override {
    if (notifyCode == BN_CLICKED) Commands.push_back(id);
  }
  std::vector<int> Commands;
};

// Asks the control for its font with WM_GETFONT and reads the face name and weight from its
// LOGFONTW.
std::wstring FaceOf(HWND control, LONG* weight) {
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  *weight = font.lfWeight;
  return font.lfFaceName;
}

}  // namespace

// Layout values are unscaled: a control planned at x 10 and height 25 must sit at Scale(10) and be
// Scale(25) high. Commands must be {1, 1}: one from BM_CLICK, one from Enter in the page-2 edit,
// which reaches default button 1 through the loop.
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

// An unknown name is refused and leaves the active style unchanged. The test ends on StyleWindows
// because the style is global and later tests would see it.
TEST(Styles, OnlyKnownStylesAreAccepted) {
  EXPECT_FALSE(Application().TrySetStyle(L"Carbon"));
  EXPECT_EQ(Application().ActiveStyle(), StyleWindows);
  EXPECT_TRUE(Application().TrySetStyle(StyleTabletDark));
  EXPECT_EQ(Application().ActiveStyle(), StyleTabletDark);
  EXPECT_TRUE(Application().TrySetStyle(StyleWindows));
}

namespace {

// A field, a multi-line box and two buttons, with dialog keys; records its commands.
class TKeyboardWindow : public TWindow {
public:
  // IDs 1 to 4 in the order the controls are created, which is also their Tab order.
  enum : int { Field = 1, Box, Apply, Close };
  TKeyboardWindow() {
    CreateHandle(L"Quorvel.Test.KeyboardWindow", 0, WS_OVERLAPPEDWINDOW, L"Keys", 0, 0, 400, 300, nullptr);
    CreateLayout({{Field, L"EDIT", L"field", 10, 10, 100, 25, WS_TABSTOP | ES_AUTOHSCROLL},
                  {Box, L"EDIT", L"line 1\r\nline 2", 10, 40, 200, 80,
                   WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL},
                  {Apply, L"BUTTON", L"Apply", 10, 130, 80, 25, WS_TABSTOP | BS_PUSHBUTTON},
                  {Close, L"BUTTON", L"Close", 100, 130, 80, 25, WS_TABSTOP | BS_DEFPUSHBUTTON}});
    // Close is the default button. The window is shown and activated so that synthesized keys
    // reach it.
    EnableDialogKeys(Close);
    Show();
    ::SetActiveWindow(Handle());
  }
  int Focused() const { return ::GetDlgCtrlID(::GetFocus()); }
  std::vector<int> Commands;
  bool DisableOnApply = false;

protected:
  void OnCommand(int id, int notifyCode) override {
    if (notifyCode != BN_CLICKED) return;
    Commands.push_back(id);
    // When DisableOnApply is set, Apply disables itself during its own click, to test where the
    // focus goes next.
    if (id == Apply && DisableOnApply) ::EnableWindow(Control(Apply), FALSE);
  }
};

// A label that takes the width of its text, with a field that stays to the right of it.
class TLabelWindow : public TWindow {
public:
  // The label is planned with width 0 and AutoSize, and the field is planned at x 100 with After =
  // 1. The field moves right only when the measured label would reach it, and it keeps its width
  // of 50.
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

  // Measures the control's text in the font the control uses, so the width matches what AutoSize
  // should produce.
  int TextWidth(int id) const {
    const TWindowDC dc(Control(id));
    const TSelectedObject font(dc.Get(), reinterpret_cast<HFONT>(::SendMessageW(Control(id), WM_GETFONT, 0, 0)));
    const std::wstring text = ControlText(id);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent);
    return extent.cx;
  }
};

}  // namespace

// From Field, four Tabs must visit Box, Apply, Close and Field again, and four Shift+Tabs the
// reverse. The multi-line box must pass Tab on and not type it, so its text stays unchanged.
TEST_F(ApplicationTest, TabAndShiftTabWalkTheWholeOrderThroughAMultiLineBox) {
  TKeyboardWindow window;
  ::SetFocus(window.Control(TKeyboardWindow::Field));
  std::vector<int> forward, backward;
  for (int step = 0; step < 4; ++step) {
    PressKey(VK_TAB);
    forward.push_back(window.Focused());
  }
  for (int step = 0; step < 4; ++step) {
    PressKey(VK_TAB, true);
    backward.push_back(window.Focused());
  }
  using W = TKeyboardWindow;
  EXPECT_EQ(forward, (std::vector<int>{W::Box, W::Apply, W::Close, W::Field}));
  EXPECT_EQ(backward, (std::vector<int>{W::Close, W::Apply, W::Box, W::Field}));
  EXPECT_EQ(window.ControlText(W::Box), L"line 1\r\nline 2") << "Tab moves on, it types nothing";
  EXPECT_TRUE(Errors.empty());
}

// Esc must give IDCANCEL in the multi-line box just as in the field. Enter in the box, which has
// ES_WANTRETURN, must add no command.
TEST_F(ApplicationTest, EscInAMultiLineBoxIsCancelAsInEveryOtherControl) {
  TKeyboardWindow window;
  for (const int control : {TKeyboardWindow::Box, TKeyboardWindow::Field}) {
    ::SetFocus(window.Control(control));
    PressKey(VK_ESCAPE);
  }
  EXPECT_EQ(window.Commands, (std::vector<int>{IDCANCEL, IDCANCEL}));
  EXPECT_EQ(window.ControlText(TKeyboardWindow::Box), L"line 1\r\nline 2");
  // Enter in the box still starts a new line instead of pressing the default button.
  ::SetFocus(window.Control(TKeyboardWindow::Box));
  PressKey(VK_RETURN);
  EXPECT_EQ(window.Commands, (std::vector<int>{IDCANCEL, IDCANCEL}));
}

// Space clicks Apply, which disables itself. The focus must move to Field, the first control that
// Tab reaches, and the next Tab goes on from there. A second window then takes the activation, and
// activating the first again must put the focus back on Box.
TEST_F(ApplicationTest, TheFocusStaysOnAControlWhenAClickDisablesItsButtonOrTheWindowIsActivatedAgain) {
  TKeyboardWindow window;
  window.DisableOnApply = true;
  ::SetFocus(window.Control(TKeyboardWindow::Apply));
  PressKey(VK_SPACE);
  ASSERT_EQ(window.Commands, std::vector<int>{TKeyboardWindow::Apply});
  EXPECT_EQ(window.Focused(), TKeyboardWindow::Field) << "the first control that Tab reaches";
  PressKey(VK_TAB);
  EXPECT_EQ(window.Focused(), TKeyboardWindow::Box);

  // Another window takes the activation; coming back finds the box focused again.
  TKeyboardWindow other;
  EXPECT_NE(::GetFocus(), window.Control(TKeyboardWindow::Box));
  ::SetActiveWindow(window.Handle());
  EXPECT_EQ(window.Focused(), TKeyboardWindow::Box);
}

// The short label's width must equal its measured text, and the field stays at Scale(100). The
// long label pushes the field to the right of the text, and the field keeps its width of
// Scale(50).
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

namespace {

// A window that writes down which handler each message reached, with what.
class TRecordingWindow : public TWindow {
public:
  // WM_OWN is a private message for the OnMessage hook; LabelId names the only control.
  static constexpr UINT WM_OWN = WM_APP + 20;
  static constexpr int LabelId = 5;
  TRecordingWindow() {
    CreateHandle(L"Quorvel.Test.RecordingWindow", 0, WS_OVERLAPPEDWINDOW, L"", 0, 0, 200, 100, nullptr);
    CreateLayout({{LabelId, L"STATIC", L"label", 10, 10, 80, 20}});
  }
  std::vector<std::wstring> Calls;

protected:
  void OnCommand(int id, int notifyCode) override { Record(L"command", id, notifyCode); }
  LRESULT OnNotify(const NMHDR& header) override {
    Record(L"notify", static_cast<int>(header.idFrom), static_cast<int>(header.code));
    return 42;
  }
  void OnTimer(UINT_PTR id) override { Record(L"timer", static_cast<int>(id)); }
  void OnClose() override { Record(L"close"); }
  void OnPaint(HDC dc) override { Record(dc ? L"paint" : L"paint without a DC"); }
  void OnSize(int width, int height) override { Record(L"size", width, height); }
  void OnChar(wchar_t character) override { Record(L"char", character); }
  bool OnContextMenu(HWND, POINT at) override {
    Record(L"menu", at.x, at.y);
    return true;
  }
  void OnControlColour(HDC, int id) override { Record(L"colour", id); }
  // Handles only WM_OWN and answers it with 17. Returning false for every other message leaves
  // that message to the usual dispatch.
  bool OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
    if (message != WM_OWN) return false;
    Record(L"own", static_cast<int>(wParam));
    result = 17;
    return true;
  }

private:
  // Each call is recorded as "name first second". A 120 by 80 WM_SIZE gives "size 120 80"; the
  // character 'x', code 120, gives "char 120 0".
  void Record(const wchar_t* name, int first = 0, int second = 0) {
    Calls.push_back(std::wstring(name) + L" " + std::to_wstring(first) + L" " + std::to_wstring(second));
  }
};

// A window that keeps every default.
class TPlainWindow : public TWindow {
public:
  TPlainWindow() { CreateHandle(L"Quorvel.Test.PlainWindow", 0, WS_OVERLAPPEDWINDOW, L"", 0, 0, 200, 100, nullptr); }
};

}  // namespace

TEST_F(ApplicationTest, EachMessageFamilyReachesItsOwnHandlerWithItsAnswer) {
  TRecordingWindow window;
  window.Calls.clear();
  const HWND hwnd = window.Handle();
  // NMHDR fields are the sender window, idFrom 9 and code 5, which the notify row expects as
  // "notify 9 5".
  NMHDR header{window.Control(TRecordingWindow::LabelId), 9, 5};
  struct TCase {
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
    std::wstring Call;
    LRESULT Answer;
  };
  // Each row is one message, the single record it must produce and the value SendMessageW must
  // return. WM_NOTIFY returns the handler's 42 and WM_OWN returns 17. WM_CONTEXTMENU with lParam
  // -1, the keyboard form, must arrive as the point (-1, -1).
  const TCase cases[] = {
      {WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), 0, L"command 7 0", 0},
      {WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&header), L"notify 9 5", 42},
      {WM_TIMER, 3, 0, L"timer 3 0", 0},
      {WM_CLOSE, 0, 0, L"close 0 0", 0},
      {WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 80), L"size 120 80", 0},
      {WM_CHAR, L'x', 0, L"char 120 0", 0},
      {WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1, L"menu -1 -1", 0},
      {TRecordingWindow::WM_OWN, 4, 0, L"own 4 0", 17},
  };
  for (const auto& test : cases) {
    window.Calls.clear();
    EXPECT_EQ(::SendMessageW(hwnd, test.Message, test.WParam, test.LParam), test.Answer) << test.Call;
    EXPECT_EQ(window.Calls, std::vector<std::wstring>{test.Call});
  }
  // OnClose is overridden to record only, so WM_CLOSE must not destroy the window.
  EXPECT_TRUE(::IsWindow(hwnd)) << "an overridden close keeps the window";

  // Painting gets a DC and validates the area, so WM_PAINT does not come again and again.
  window.Show();
  window.Calls.clear();
  ::InvalidateRect(hwnd, nullptr, FALSE);
  ::UpdateWindow(hwnd);
  // A non-null DC records "paint", and there must be exactly one such record. The update region
  // must then be empty.
  EXPECT_EQ(std::count(window.Calls.begin(), window.Calls.end(), L"paint 0 0"), 1);
  EXPECT_FALSE(::GetUpdateRect(hwnd, nullptr, FALSE));

  // A control's colour: the window's own text colour after the style's brush.
  window.Calls.clear();
  const TWindowDC dc(window.Control(TRecordingWindow::LabelId));
  // The colour message must return a non-zero brush and record the label's ID 5.
  EXPECT_NE(::SendMessageW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.Get()),
                           reinterpret_cast<LPARAM>(window.Control(TRecordingWindow::LabelId))),
            0);
  EXPECT_EQ(window.Calls, std::vector<std::wstring>{L"colour 5 0"});
  EXPECT_TRUE(Errors.empty());
}

// With no override, WM_CLOSE hides the window but keeps its handle, and an unhandled WM_TIMER
// returns 0 with no error.
TEST_F(ApplicationTest, ByDefaultClosingHidesTheWindowAndKeepsIt) {
  TPlainWindow window;
  window.Show();
  ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(window.Handle()));
  EXPECT_FALSE(window.Visible());
  EXPECT_EQ(::SendMessageW(window.Handle(), WM_TIMER, 1, 0), 0);
  EXPECT_TRUE(Errors.empty());
}

namespace {

// A window whose painting fails, keeping the device context it was given.
class TFailingPaintWindow : public TWindow {
public:
  TFailingPaintWindow() {
    CreateHandle(L"Quorvel.Test.FailingPaintWindow", 0, WS_OVERLAPPEDWINDOW, L"", 0, 0, 200, 100, nullptr);
  }
  // Public so the test can check the DC after painting has failed.
  HDC PaintedOn = nullptr;

protected:
  void OnPaint(HDC dc) override {
    PaintedOn = dc;
    throw Exception(L"painting failed");
  }
};

}  // namespace

// The paint handler throws, yet UpdateWindow returns normally. The exception must be reported once
// through OnException and not reach the test.
TEST_F(ApplicationTest, APaintingThatRaisesStillGivesItsDeviceContextBack) {
  TFailingPaintWindow window;
  window.Show();
  ::UpdateWindow(window.Handle());
  ASSERT_NE(window.PaintedOn, nullptr);
  EXPECT_EQ(Errors, std::vector<std::wstring>{L"painting failed"});
  // EndPaint gave it back already: there is nothing left to release.
  EXPECT_EQ(::ReleaseDC(window.Handle(), window.PaintedOn), 0);
}

// Each TKeyboardWindow enables dialog keys and must add one entry to the dialog list while it
// lives, then remove it when destroyed. After three rounds the count must be back where it
// started.
TEST_F(ApplicationTest, ADestroyedWindowLeavesTheDialogListSoNoMessageIsOfferedToADeadHandle) {
  const std::size_t before = Application().DialogWindowCount();
  for (int i = 0; i < 3; ++i) {
    const TKeyboardWindow window;
    EXPECT_EQ(Application().DialogWindowCount(), before + 1);
  }
  EXPECT_EQ(Application().DialogWindowCount(), before);
  EXPECT_TRUE(Errors.empty());
}

namespace {

// A window of fixed size taller than any screen: its work area cuts it.
class TTallWindow : public TWindow {
public:
  // Planned client height in unscaled units, more than a screen's work area holds.
  static constexpr int Height = 4000;
  TTallWindow() {
    // Created at size 0; SetClientSizeCentred then asks for 300 by Height, which the work area
    // cuts.
    CreateHandle(L"Quorvel.Test.TallWindow", 0, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, L"Tall", 0, 0, 0, 0, nullptr);
    SetClientSizeCentred(300, Height);
    CreateLayout({{1, L"EDIT", L"", 10, 10, 200, 25, WS_TABSTOP},
                  {2, L"EDIT", L"", 10, Height / 2, 200, 25, WS_TABSTOP},
                  {3, L"BUTTON", L"Save", 10, Height - 40, 100, 25, WS_TABSTOP | BS_DEFPUSHBUTTON},
                  {4, L"BUTTON", L"Icon", 200, Height - 40, 80, 25, BS_PUSHBUTTON}});
    EnableDialogKeys(3);
  }
  using TWindow::FocusControl;
};

// The control's rectangle in client coordinates; MapWindowPoints converts the RECT as two POINTs.
RECT ClientPlace(const TWindow& window, int id) {
  RECT place;
  ::GetWindowRect(window.Control(id), &place);
  ::MapWindowPoints(HWND_DESKTOP, window.Handle(), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// True only when the control lies wholly inside the visible client area.
bool WhollyShown(const TWindow& window, int id) {
  RECT client;
  ::GetClientRect(window.Handle(), &client);
  const RECT place = ClientPlace(window, id);
  return place.top >= 0 && place.bottom <= client.bottom && place.left >= 0 && place.right <= client.right;
}

}  // namespace

// The client is lower than the scaled height but keeps the full scaled width of 300, because the
// scroll bar widens the window. The scroll range must cover the scaled height (nMax + 1) and its
// page must be the client height. Tab to the middle field and focusing the Save button must each
// scroll that control into view; the Icon button beside Save shows with it. SB_TOP must put
// control 1 back at Scale(10).
TEST_F(ApplicationTest, AWindowTallerThanItsWorkAreaScrollsAndShowsTheControlThatTakesTheKeyboard) {
  TTallWindow window;
  window.Show();
  RECT client;
  ::GetClientRect(window.Handle(), &client);
  ASSERT_LT(client.bottom, window.Scale(TTallWindow::Height));
  // The scroll bar takes no room from the controls: the window is wider by it.
  EXPECT_EQ(client.right, window.Scale(300));
  SCROLLINFO info{sizeof info, SIF_ALL};
  ASSERT_TRUE(::GetScrollInfo(window.Handle(), SB_VERT, &info));
  EXPECT_EQ(info.nMax + 1, window.Scale(TTallWindow::Height));
  EXPECT_EQ(static_cast<int>(info.nPage), client.bottom);
  EXPECT_TRUE(WhollyShown(window, 1));
  EXPECT_FALSE(WhollyShown(window, 3));

  // Tab into the middle, then Shift+Tab round to the last: each comes into view.
  window.FocusControl(window.Control(1));
  ::PostMessageW(window.Control(1), WM_KEYDOWN, VK_TAB, 0);
  PumpFor(100);
  ASSERT_EQ(::GetFocus(), window.Control(2));
  EXPECT_TRUE(WhollyShown(window, 2));
  window.FocusControl(window.Control(3));
  EXPECT_TRUE(WhollyShown(window, 3));
  // A button beside it, which the keyboard does not reach, shows with it.
  EXPECT_TRUE(WhollyShown(window, 4));
  // The scroll bar moves the controls back.
  ::SendMessageW(window.Handle(), WM_VSCROLL, SB_TOP, 0);
  EXPECT_TRUE(WhollyShown(window, 1));
  EXPECT_EQ(ClientPlace(window, 1).top, window.Scale(10));
  ::SendMessageW(window.Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_TRUE(WhollyShown(window, 3));
  EXPECT_TRUE(Errors.empty());
}

namespace {

// A window that asks before the program may end; while it asks, the end is requested again, as
// Exit chosen while the run's end asks.
class TAskingWindow : public TWindow {
public:
  // QueryEnd asks for the end again while it is still asking. That nested request must return
  // false, and the outer request gets the window's Answer.
  TAskingWindow() { CreateHandle(L"Quorvel.Test.AskingWindow", 0, WS_OVERLAPPEDWINDOW, L"", 0, 0, 200, 100, nullptr); }
  bool QueryEnd() override {
    ++Questions;
    NestedAllowed = Application().TerminateWhenAllowed();
    return Answer;
  }
  bool Answer = false;
  int Questions = 0;
  bool NestedAllowed = true;
};

}  // namespace

// Runs once with each answer and calls Initialize and Shutdown in each round, so the second round
// starts without the first round's form. TerminateWhenAllowed must ask exactly once and return the
// answer, and Terminated must follow it.
TEST_F(ApplicationTest, AnEndRequestedWhileAWindowAsksIsAnsweredByThatQuestion) {
  for (const bool answer : {false, true}) {
    Application().Initialize(L"test");
    const auto window = std::make_shared<TAskingWindow>();
    window->Answer = answer;
    Application().AddForm(window);
    EXPECT_EQ(Application().TerminateWhenAllowed(), answer);
    EXPECT_EQ(window->Questions, 1);
    EXPECT_FALSE(window->NestedAllowed);
    EXPECT_EQ(Application().Terminated(), answer);
    Application().Shutdown();
  }
}
