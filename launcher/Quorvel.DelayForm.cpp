/*
 * The countdown window before a job's script. A 100 ms window timer ticks a TCountdown and
 * refreshes the label. The countdown ends on its own, or on Enter or Esc, which arrive as
 * characters while the window has focus or from the low-level hook as events on the default event
 * bus. EndCountdown stops the timer, removes the hook, hides the window and posts
 * WM_COUNTDOWN_ENDED to itself, and the handler for that message runs the callback with the cancel
 * flag.
 */
#include "Quorvel.DelayForm.h"

#include "Container.h"
#include "EventBus.h"
#include "GnuGetText.Windows.h"
#include "GnuGetText.h"

namespace {

constexpr UINT_PTR DelayTimerId = 1;
// In milliseconds: one tick for each tenth of a second the label shows through RemainingTenths.
constexpr UINT DelayTimerInterval = 100;
// The outcome is delivered from the window's own queue, never from inside the keyboard hook:
// Windows drops a low-level hook whose procedure keeps the desktop's keyboard waiting.
constexpr UINT WM_COUNTDOWN_ENDED = WM_APP + 10;
constexpr int ClientWidth = 638;
constexpr int ClientHeight = 238;

// One hook handle for the whole process, which is why InstallKeyboardHook refuses a second
// install.
TUniqueHook KeyboardHook;

LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode == HC_ACTION) {
    // wParam is not checked, so a key's press and its release each post an event.
    switch (reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode) {
      case VK_RETURN:
        // CallGuarded keeps an exception from leaving the hook procedure and going back into the
        // system's keyboard handling.
        CallGuarded([] { TEventBus::Default().Post<IStartExecutionEvent>(std::make_shared<TStartExecutionEvent>()); });
        // A nonzero return takes the key, so the program in front never sees Enter or Esc. Every
        // other key is passed on.
        return 1;
      case VK_ESCAPE:
        CallGuarded(
            [] { TEventBus::Default().Post<ICancelExecutionEvent>(std::make_shared<TCancelExecutionEvent>()); });
        return 1;
    }
  }
  return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

enum : int { Label1 = 100, lblDelay, SVGIconImage1 };

std::vector<TControlLayout> Layout() {
  TControlLayout delay{lblDelay, L"STATIC", L"", 8, 128, 612, 59, SS_CENTER | SS_NOPREFIX};
  delay.FontPixels = 43;
  TControlLayout icon{SVGIconImage1, L"STATIC", L"", 8, 8, 100, 100, SS_ICON};
  icon.Glyph = TGlyph::Backup;
  return {
      {Label1, L"STATIC",
       L"The application is finished. The configured script is executed after the waiting time has expired. Press "
       L"the ESC button to skip the execution or ENTER to execute the script immediately.",
       120, 8, 500, 100, SS_LEFT},
      delay,
      icon,
  };
}

}  // namespace

bool InstallKeyboardHook() {
  // When a hook already exists it is left as it is and the caller is told no.
  if (KeyboardHook) return false;
  // Thread id 0 makes the hook cover the whole desktop. Its procedure runs on this thread, so this
  // thread's message loop must keep running.
  KeyboardHook.Reset(::SetWindowsHookExW(WH_KEYBOARD_LL, &KeyboardHookProc, ::GetModuleHandleW(nullptr), 0));
  return static_cast<bool>(KeyboardHook);
}

void RemoveKeyboardHook() { KeyboardHook.Reset(); }

void TKeyboardHookOwner::Remove() {
  if (!FInstalled) return;
  RemoveKeyboardHook();
  FInstalled = false;
}

TDelayForm::TDelayForm() : FDelayTimer(*this, DelayTimerId, DelayTimerInterval) {
  // Resolved before anything is created or subscribed, so a failure leaves nothing behind.
  FUtility = GlobalContainer().Resolve<IUtility>();
  CheckNotNull(FUtility, L"FUtility");
  CreateHandle(L"Quorvel.DelayForm", WS_EX_TOPMOST, WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, L"Delayed script execution",
               0, 0, 0, 0, nullptr);
  SetClientSizeCentred(ClientWidth, ClientHeight);
  CreateLayout(Layout(), L"Segoe UI", 16);
  // The application's style, which the tray window chose from the settings before any job ran.
  SetStyleName(Application().ActiveStyle());
  TranslateComponent(Handle(), Tr);
  TEventBus::Default().RegisterSubscriberForEvents<IStartExecutionEvent>(
      this, [this](const std::shared_ptr<IStartExecutionEvent>& e) { OnStartExecution(e); });
  TEventBus::Default().RegisterSubscriberForEvents<ICancelExecutionEvent>(
      this, [this](const std::shared_ptr<ICancelExecutionEvent>& e) { OnCancelExecution(e); });
  if (!FKeyboardHook.Install())
    FUtility->MessageBoxS(Handle(), Tr(L"Cannot activate GlobalKeyboardHook"), Tr(L"Error!"), MB_OK);
}

TDelayForm::~TDelayForm() { TEventBus::Default().UnregisterSubscriber(this); }

void TDelayForm::SetDelayInSeconds(int value) {
  // Once the countdown has ended, a later start is ignored.
  if (FCountdown.Ended()) return;
  FCountdown.Start(value);
  UpdateDelayLabel();
  FDelayTimer.SetEnabled(true);
}

void TDelayForm::SetCallback(TExecutorCallbackMethod method) { FCallbackMethod = std::move(method); }

void TDelayForm::Start(int32_t Seconds, TExecutorCallbackMethod Callback) {
  Show();
  SetDelayInSeconds(Seconds);
  // Ticks only arrive through the message queue, so the callback is in place before the first tick
  // can fire.
  SetCallback(std::move(Callback));
}

void TDelayForm::OnStartExecution(const std::shared_ptr<IStartExecutionEvent>&) {
  if (FCountdown.Ended()) return;
  // The hook goes at once, so the desktop gets Enter and Esc back.
  FKeyboardHook.Remove();
  FCountdown.StartNow();
}

void TDelayForm::OnCancelExecution(const std::shared_ptr<ICancelExecutionEvent>&) { EndCountdown(true); }

void TDelayForm::FormKeyPress(wchar_t key) {
  if (key == L'\r')
    FCountdown.StartNow();
  else if (key == 27)
    EndCountdown(true);
}

void TDelayForm::DelayTimerTimer() {
  const bool ended = FCountdown.Tick();
  UpdateDelayLabel();
  if (ended) EndCountdown(false);
}

void TDelayForm::UpdateDelayLabel() {
  SetControlText(lblDelay, RemainingDelayText(FCountdown.RemainingTenths(), Tr(L"Seconds")));
}

void TDelayForm::EndCountdown(bool isCanceled) {
  // Only the first end goes on. A later Esc, timer tick or cancel event returns here.
  if (!FCountdown.Finish()) return;
  FDelayTimer.SetEnabled(false);
  FKeyboardHook.Remove();
  Hide();
  // When the post fails, the callback runs at once instead of being dropped.
  if (!::PostMessageW(Handle(), WM_COUNTDOWN_ENDED, isCanceled, 0)) CallBack(isCanceled);
}

void TDelayForm::CallBack(bool isCanceled) {
  if (FCallbackMethod) FCallbackMethod(isCanceled);
}

void TDelayForm::OnPaint(HDC dc) {
  RECT client;
  ::GetClientRect(Handle(), &client);
  // The panel that fills the window, with its raised edge.
  ::DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
}

void TDelayForm::OnTimer(UINT_PTR id) {
  if (id == FDelayTimer.Id()) DelayTimerTimer();
}

void TDelayForm::OnChar(wchar_t character) { FormKeyPress(character); }

bool TDelayForm::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  if (message != WM_COUNTDOWN_ENDED) return false;
  // wParam carries the isCanceled flag given to PostMessageW.
  CallBack(wParam != 0);
  result = 0;
  return true;
}
