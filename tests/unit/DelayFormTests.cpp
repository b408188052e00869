/*
 * Exercises TDelayForm, a window that counts down and then reports through a callback whether it
 * was canceled. The fixture starts the Application, and it sends reported exceptions into Errors.
 * It also registers a TRecordingUtility as IUtility, so message boxes end up in Utility->Boxes.
 * Each test starts a countdown and pumps messages until the callback records an outcome. A
 * countdown can end by running out, by a start or cancel event on TEventBus::Default, by an Enter
 * or Esc WM_CHAR, or by keys caught by the process-wide keyboard hook that a running form holds.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Container.h"
#include "EventBus.h"
#include "MessagePump.h"
#include "Quorvel.DelayForm.h"
#include "RecordingUtility.h"

namespace {

// Collects the texts of the child windows in the order EnumChildWindows visits them; longer texts
// are cut to the 1024-character buffer.
std::vector<std::wstring> ChildTexts(HWND window) {
  std::vector<std::wstring> texts;
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM list) -> BOOL {
        wchar_t text[1024];
        const int length = ::GetWindowTextW(child, text, 1024);
        // The length returned by GetWindowTextW bounds the string to the characters actually
        // copied.
        reinterpret_cast<std::vector<std::wstring>*>(list)->emplace_back(text, length);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// The label with the remaining time is the one that ends with the unit.
std::wstring DelayText(const TDelayForm& form) {
  for (const auto& text : ChildTexts(form.Handle()))
    if (text.ends_with(L" Seconds")) return text;
  // An empty string means no label currently ends with " Seconds".
  return {};
}

class DelayFormTest : public testing::Test {
protected:
  void SetUp() override {
    Application().Initialize(L"test");
    // Exceptions reported to the Application are kept as messages so tests can check them instead
    // of failing.
    Application().OnException = [this](std::exception_ptr error) { Errors.push_back(ExceptionMessage(error)); };
    // Clearing first removes any registration left from an earlier test, and Build must follow the
    // registration.
    GlobalContainer().Clear();
    // Every resolve returns the fixture's shared Utility, so a form's message boxes are recorded
    // for the test.
    GlobalContainer().RegisterDelegate<IUtility>([this]() -> std::shared_ptr<IUtility> { return Utility; });
    GlobalContainer().Build();
  }
  void TearDown() override {
    // The container and handler are cleared before Shutdown because their lambdas capture this
    // fixture.
    GlobalContainer().Clear();
    Application().OnException = nullptr;
    Application().Shutdown();
  }

  // A window counting down `seconds` that records every outcome it reports.
  std::unique_ptr<TDelayForm> StartCountdown(int seconds) {
    auto form = std::make_unique<TDelayForm>();
    form->Show();
    form->SetDelayInSeconds(seconds);
    // Each outcome is stored in order; true means the countdown was canceled.
    form->SetCallback([this](bool isCanceled) { Outcomes.push_back(isCanceled); });
    return form;
  }

  bool WaitForOutcome(DWORD timeoutMs) {
    // Succeeds once the callback has recorded at least one outcome within timeoutMs of pumping.
    return PumpUntil([this] { return !Outcomes.empty(); }, timeoutMs);
  }

  std::shared_ptr<TRecordingUtility> Utility = std::make_shared<TRecordingUtility>();
  std::vector<bool> Outcomes;
  std::vector<std::wstring> Errors;
};

}  // namespace

TEST_F(DelayFormTest, HasTheLayoutOfTheCountdownWindow) {
  const auto form = StartCountdown(5);
  wchar_t caption[256];
  ::GetWindowTextW(form->Handle(), caption, 256);
  EXPECT_STREQ(caption, L"Delayed script execution");
  RECT client;
  ::GetClientRect(form->Handle(), &client);
  // The client area must be 638 by 238.
  EXPECT_EQ(client.right, 638);
  EXPECT_EQ(client.bottom, 238);
  EXPECT_TRUE(::GetWindowLongPtrW(form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  // WS_CAPTION spans two style bits, so "not both set" means no title bar.
  EXPECT_NE(::GetWindowLongPtrW(form->Handle(), GWL_STYLE) & WS_CAPTION, WS_CAPTION) << "no title bar";
  EXPECT_TRUE(form->Visible());
  const auto texts = ChildTexts(form->Handle());
  // The expected order is the message, then the time label, then the icon.
  ASSERT_EQ(texts.size(), 3u) << "the text, the time and the backup symbol";
  EXPECT_TRUE(texts[0].starts_with(L"The application is finished.")) << texts[0];
  // The time is shown with one decimal, so 5 seconds reads "5.0 Seconds".
  EXPECT_EQ(texts[1], L"5.0 Seconds");
  // The third child is reached from the first by two GW_HWNDNEXT steps; a nonzero STM_GETICON
  // result means an icon is set.
  const HWND symbol = ::GetWindow(::GetWindow(::GetWindow(form->Handle(), GW_CHILD), GW_HWNDNEXT), GW_HWNDNEXT);
  EXPECT_NE(::SendMessageW(symbol, STM_GETICON, 0, 0), 0);
  RECT place;
  ::GetClientRect(symbol, &place);
  EXPECT_EQ(place.right, 100);
  // No message box means the keyboard hook was installed.
  EXPECT_TRUE(Utility->Boxes.empty());
}

TEST_F(DelayFormTest, TheTimeRunsOutInTenthsAndCallsBackOnceWithFalse) {
  const DWORD start = ::GetTickCount();
  const auto form = StartCountdown(1);
  EXPECT_EQ(DelayText(*form), L"1.0 Seconds");
  // The label counts down in tenths, so 1.0 is followed by 0.9.
  ASSERT_TRUE(PumpUntil([&] { return DelayText(*form) == L"0.9 Seconds"; }, 2000));
  ASSERT_TRUE(WaitForOutcome(5000));
  // A 1-second countdown must not finish in less than 900 ms of ticks.
  EXPECT_GE(::GetTickCount() - start, 900u);
  EXPECT_EQ(DelayText(*form), L"0.0 Seconds");
  EXPECT_FALSE(form->Visible());
  // The extra pumping gives a second callback a chance to show up.
  PumpFor(300);
  EXPECT_EQ(Outcomes, std::vector<bool>{false});
}

// Name becomes the suffix of the test name, End ends the countdown, and IsCanceled is the outcome
// the callback must report.
struct EndingCase {
  const char* Name;
  std::function<void(TDelayForm&)> End;
  bool IsCanceled;
};

class DelayFormEndingTest : public DelayFormTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(DelayFormEndingTest, EndsAtOnceAndCallsBackExactlyOnce) {
  const auto form = StartCountdown(30);
  GetParam().End(*form);
  ASSERT_TRUE(WaitForOutcome(2000));
  EXPECT_FALSE(form->Visible());
  // Nothing that comes later reaches the callback again.
  TEventBus::Default().Post<IStartExecutionEvent>(std::make_shared<TStartExecutionEvent>());
  TEventBus::Default().Post<ICancelExecutionEvent>(std::make_shared<TCancelExecutionEvent>());
  ::PostMessageW(form->Handle(), WM_CHAR, 27, 0);
  PumpFor(300);
  EXPECT_EQ(Outcomes, std::vector<bool>{GetParam().IsCanceled});
  EXPECT_TRUE(Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DelayFormEndingTest,
    testing::Values(
        EndingCase{"StartEvent",
                   [](TDelayForm&) {
                     TEventBus::Default().Post<IStartExecutionEvent>(std::make_shared<TStartExecutionEvent>());
                   },
                   false},
        EndingCase{"CancelEvent",
                   [](TDelayForm&) {
                     TEventBus::Default().Post<ICancelExecutionEvent>(std::make_shared<TCancelExecutionEvent>());
                   },
                   true},
        EndingCase{"EnterKey", [](TDelayForm& form) { ::PostMessageW(form.Handle(), WM_CHAR, L'\r', 0); }, false},
        EndingCase{"EscKey", [](TDelayForm& form) { ::PostMessageW(form.Handle(), WM_CHAR, 27, 0); }, true},
        EndingCase{"StartThenCancel",
                   [](TDelayForm&) {
                     // Enter only zeroes the time; an Esc before the next tick still cancels.
                     TEventBus::Default().Post<IStartExecutionEvent>(std::make_shared<TStartExecutionEvent>());
                     TEventBus::Default().Post<ICancelExecutionEvent>(std::make_shared<TCancelExecutionEvent>());
                   },
                   true}),
    [](const testing::TestParamInfo<EndingCase>& test) { return std::string(test.param.Name); });

TEST_F(DelayFormTest, ClosingTheWindowOnlyHidesItAndTheCountdownGoesOn) {
  const auto form = StartCountdown(1);
  ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form->Visible());
  ASSERT_NE(form->Handle(), nullptr);
  ASSERT_TRUE(WaitForOutcome(5000));
  EXPECT_EQ(Outcomes, std::vector<bool>{false});
}

TEST_F(DelayFormTest, TheProgramHasOneHookAndOnlyItsOwnerRemovesIt) {
  auto first = StartCountdown(30);
  ASSERT_TRUE(Utility->Boxes.empty()) << "the hook could not be installed at all";
  // While the first form holds the hook, no second hook can be installed.
  EXPECT_FALSE(InstallKeyboardHook()) << "the window holds the hook";
  auto second = StartCountdown(30);
  // The second form reports the failed hook as a single message box and keeps counting.
  EXPECT_EQ(Utility->Boxes, std::vector<std::wstring>{L"Error!: Cannot activate GlobalKeyboardHook"});
  // The second window counts on without a hook; its end leaves the first window's hook alone.
  ::PostMessageW(second->Handle(), WM_CHAR, 27, 0);
  ASSERT_TRUE(WaitForOutcome(2000));
  // Ending the second form left the first form's hook in place.
  EXPECT_FALSE(InstallKeyboardHook());
  // A window that goes before its countdown ended takes its hook and subscriptions with it.
  first.reset();
  // Installing now succeeds, which shows that destroying the first form removed its hook; removing
  // it again frees it for later tests.
  EXPECT_TRUE(InstallKeyboardHook());
  RemoveKeyboardHook();
  // With the first form gone, this cancel must reach no callback, so only the second form's true
  // remains.
  TEventBus::Default().Post<ICancelExecutionEvent>(std::make_shared<TCancelExecutionEvent>());
  PumpFor(200);
  EXPECT_EQ(Outcomes, std::vector<bool>{true});
}

namespace {

// Another program's window with the keyboard focus, keeping the characters it receives.
class TTypingTarget : public TWindow {
public:
  TTypingTarget() {
    // A top-level 200 by 100 window of its own class that takes the foreground and the focus;
    // OnChar collects each character it receives.
    CreateHandle(L"Quorvel.TypingTarget", 0, WS_OVERLAPPEDWINDOW, L"target", 0, 0, 200, 100, nullptr);
    Show();
    ::SetForegroundWindow(Handle());
    ::SetFocus(Handle());
  }
  std::wstring Typed;

protected:
  void OnChar(wchar_t character) override { Typed += character; }
};

// Types into `target`, made the foreground window first: windows of other tests running at the
// same time may have taken it.
void Type(const TTypingTarget& target, std::initializer_list<WORD> virtualKeys) {
  ::SetForegroundWindow(target.Handle());
  ::SetFocus(target.Handle());
  // Each virtual key becomes a key-down followed by a key-up, in the given order.
  std::vector<INPUT> keys;
  for (const WORD key : virtualKeys)
    for (const DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = key;
      input.ki.dwFlags = flags;
      keys.push_back(input);
    }
  // From another thread: the hook runs on the window's thread, which must be pumping.
  std::thread typist([&] { ::SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)); });
  // This thread pumps messages while the typist sends the input, and joins it only afterwards.
  PumpFor(300);
  typist.join();
}

}  // namespace

TEST_F(DelayFormTest, TheHookTakesEnterFromOtherWindowsAndLetsOtherKeysThrough) {
  const auto form = StartCountdown(30);
  ASSERT_TRUE(Utility->Boxes.empty());
  TTypingTarget target;
  Type(target, {'A'});
  // 'A' is a probe; if it never arrives, the display cannot deliver input and the test is skipped.
  if (target.Typed.empty()) GTEST_SKIP() << "this display delivers no typed input";
  Type(target, {VK_RETURN, 'B'});
  ASSERT_TRUE(WaitForOutcome(2000));
  EXPECT_EQ(Outcomes, std::vector<bool>{false});
  // Enter was swallowed by the hook and ended the countdown without canceling, while the letters
  // arrived as lowercase "a" and "b".
  EXPECT_EQ(target.Typed, L"ab");
  // With the countdown over, the hook is gone: Enter and Esc reach the window again.
  Type(target, {VK_RETURN, VK_ESCAPE});
  // After the countdown, Enter and Esc arrive as '\r' and '\x1b', and the outcomes do not change.
  EXPECT_EQ(target.Typed, L"ab\r\x1b");
  EXPECT_EQ(Outcomes, std::vector<bool>{false});
}

TEST_F(DelayFormTest, EscFromAnyWindowCancelsAndReachesNoWindow) {
  const auto form = StartCountdown(30);
  TTypingTarget target;
  Type(target, {VK_ESCAPE});
  ASSERT_TRUE(WaitForOutcome(2000));
  EXPECT_EQ(Outcomes, std::vector<bool>{true});
  // The hook took Esc, so the target received nothing.
  EXPECT_EQ(target.Typed, L"");
}

TEST_F(DelayFormTest, AnErrorInTheCallbackIsReportedNotThrownIntoWindows) {
  const auto form = StartCountdown(30);
  // The exception thrown by the callback must end up in Application().OnException, which records
  // it in Errors.
  form->SetCallback([](bool) { throw Exception(L"script failed"); });
  ::PostMessageW(form->Handle(), WM_CHAR, 27, 0);
  ASSERT_TRUE(PumpUntil([this] { return !Errors.empty(); }, 2000));
  EXPECT_EQ(Errors, std::vector<std::wstring>{L"script failed"});
}

TEST_F(DelayFormTest, WithoutACallbackTheEndIsQuiet) {
  // The form is never shown and has no callback set.
  auto form = std::make_unique<TDelayForm>();
  form->SetDelayInSeconds(30);
  ::PostMessageW(form->Handle(), WM_CHAR, 27, 0);
  PumpFor(200);
  EXPECT_FALSE(form->Visible());
  EXPECT_TRUE(Errors.empty());
}

TEST_F(DelayFormTest, AMissingUtilityIsNamed) {
  GlobalContainer().Clear();
  GlobalContainer().RegisterDelegate<IUtility>([]() -> std::shared_ptr<IUtility> { return nullptr; });
  GlobalContainer().Build();
  try {
    // The constructor throws when the container yields a null IUtility, and the exception names
    // the field FUtility.
    TDelayForm form;
    FAIL() << "created without a utility";
  } catch (const EArgumentNullException& e) {
    EXPECT_EQ(e.ParameterName(), L"FUtility");
  }
  // A construction that fails must not leave a keyboard hook behind.
  EXPECT_TRUE(InstallKeyboardHook()) << "nothing is left installed";
  RemoveKeyboardHook();
}
