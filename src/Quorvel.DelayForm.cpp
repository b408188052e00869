/*
 * Shows a topmost, centred countdown window before a script runs. A 100 ms timer ticks FCountdown
 * and refreshes the label. When the countdown ends or is cancelled, the window hides and reports
 * through the callback, posted to its own queue. ENTER and ESC arrive as WM_CHAR while the window
 * has focus, or anywhere on the desktop through a low-level keyboard hook. The hook posts start
 * and cancel events to the default event bus, which the form subscribes to. The hook lives in one
 * static handle and is removed when the countdown is started at once or ends.
 */
#include "Quorvel.DelayForm.h"

#include "Container.h"
#include "EventBus.h"
#include "GnuGetText.Windows.h"
#include "GnuGetText.h"

namespace {

// The interval is in milliseconds for SetTimer; WM_TIMER carries the id, which HandleMessage
// compares to tell this timer from any other.
constexpr UINT_PTR DelayTimerId = 1;
constexpr UINT DelayTimerInterval = 100;
// The outcome is delivered from the window's own queue, never from inside the keyboard hook:
// Windows drops a low-level hook whose procedure keeps the desktop's keyboard waiting.
constexpr UINT WM_COUNTDOWN_ENDED = WM_APP + 10;
// Client area size; the constructor grows it by the border through AdjustWindowRectEx to get the
// window size.
constexpr int ClientWidth = 638;
constexpr int ClientHeight = 238;

HHOOK KeyboardHook = nullptr;

LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode == HC_ACTION) {
    switch (reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode) {
      case VK_RETURN:
        CallGuarded([] {
          TEventBus::Default().Post<IStartExecutionEvent>(std::make_shared<TStartExecutionEvent>());
        });
        // Returning nonzero swallows the key, so ENTER and ESC reach no other program while the
        // hook is installed.
        return 1;
      case VK_ESCAPE:
        CallGuarded([] {
          TEventBus::Default().Post<ICancelExecutionEvent>(std::make_shared<TCancelExecutionEvent>());
        });
        return 1;
    }
  }
  return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

TUniqueFont MakeFont(int pixels) {
  return TUniqueFont(::CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI"));
}

// A backup symbol drawn into a 100 x 100 square: a disk stack with a circular arrow.
void DrawBackupIcon(HDC dc, int left, int top) {
  // SaveDC and RestoreDC give the caller's DC back its original pen and brush, so the objects
  // created here are no longer selected when they are released at the end of the function.
  const int saved = ::SaveDC(dc);
  const TUniqueBrush body(::CreateSolidBrush(RGB(43, 108, 176)));
  const TUniqueBrush lid(::CreateSolidBrush(RGB(96, 156, 222)));
  const TUniquePen outline(::CreatePen(PS_SOLID, 2, RGB(22, 60, 110)));
  const TUniquePen arrow(::CreatePen(PS_SOLID, 6, RGB(46, 160, 67)));
  const TUniqueBrush arrowHead(::CreateSolidBrush(RGB(46, 160, 67)));
  ::SelectObject(dc, outline.Get());
  ::SelectObject(dc, body.Get());
  ::Ellipse(dc, left + 10, top + 62, left + 70, top + 84);
  ::SelectObject(dc, ::GetStockObject(NULL_PEN));
  ::Rectangle(dc, left + 11, top + 19, left + 70, top + 74);
  ::SelectObject(dc, outline.Get());
  ::MoveToEx(dc, left + 10, top + 19, nullptr);
  ::LineTo(dc, left + 10, top + 73);
  ::MoveToEx(dc, left + 69, top + 19, nullptr);
  ::LineTo(dc, left + 69, top + 73);
  // Arcs at heights 36 and 54 draw the seams between the disks; Arc runs counter-clockwise from
  // the left end to the right end, which traces the lower half of each ellipse.
  for (const int band : {36, 54})
    ::Arc(dc, left + 10, top + band - 11, left + 70, top + band + 11, left + 10, top + band, left + 70, top + band);
  ::SelectObject(dc, lid.Get());
  ::Ellipse(dc, left + 10, top + 8, left + 70, top + 30);
  // Three quarters of a circle on a white disc at the lower right, ending in an arrow head.
  ::SelectObject(dc, ::GetStockObject(NULL_PEN));
  ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
  ::Ellipse(dc, left + 49, top + 49, left + 100, top + 100);
  ::SelectObject(dc, arrow.Get());
  ::Arc(dc, left + 56, top + 56, left + 92, top + 92, left + 74, top + 56, left + 92, top + 74);
  ::SelectObject(dc, ::GetStockObject(NULL_PEN));
  ::SelectObject(dc, arrowHead.Get());
  // The arrow head is a triangle at the arc's right-hand end, its apex pointing up.
  const POINT head[] = {{left + 83, top + 76}, {left + 100, top + 76}, {left + 91, top + 63}};
  ::Polygon(dc, head, 3);
  ::RestoreDC(dc, saved);
}

}  // namespace

bool InstallKeyboardHook() {
  // One hook per process: a second install returns false instead of replacing the first.
  if (KeyboardHook) return false;
  // Thread id 0 hooks every thread of the desktop; the procedure is called on this thread, which
  // must keep pumping messages for keys to get through.
  KeyboardHook = ::SetWindowsHookExW(WH_KEYBOARD_LL, &KeyboardHookProc, ::GetModuleHandleW(nullptr), 0);
  return KeyboardHook != nullptr;
}

void RemoveKeyboardHook() {
  if (!KeyboardHook) return;
  ::UnhookWindowsHookEx(KeyboardHook);
  KeyboardHook = nullptr;
}

// Does nothing unless FInstalled is set, so the start, cancel and end paths may all call it and
// the hook is removed only once.
void TKeyboardHookOwner::Remove() {
  if (!FInstalled) return;
  RemoveKeyboardHook();
  FInstalled = false;
}

TDelayForm::TDelayForm() : FDelayTimer(*this, DelayTimerId, DelayTimerInterval) {
  // Resolved before anything is created or subscribed, so a failure leaves nothing behind.
  FUtility = GlobalContainer().Resolve<IUtility>();
  CheckNotNull(FUtility, L"FUtility");
  RECT bounds{0, 0, ClientWidth, ClientHeight};
  const DWORD style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_TOPMOST;
  ::AdjustWindowRectEx(&bounds, style, FALSE, exStyle);
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  CreateHandle(L"Quorvel.DelayForm", exStyle, style, L"Delayed script execution",
               (::GetSystemMetrics(SM_CXSCREEN) - width) / 2, (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width,
               height, nullptr);
  CreateControls();
  TranslateComponent(Handle(), Tr);
  TEventBus::Default().RegisterSubscriberForEvents<IStartExecutionEvent>(
      this, [this](const std::shared_ptr<IStartExecutionEvent>& e) { OnStartExecution(e); });
  TEventBus::Default().RegisterSubscriberForEvents<ICancelExecutionEvent>(
      this, [this](const std::shared_ptr<ICancelExecutionEvent>& e) { OnCancelExecution(e); });
  // A failed hook is reported but not fatal: ENTER and ESC still work through WM_CHAR while the
  // window has focus.
  if (!FKeyboardHook.Install())
    FUtility->MessageBoxS(Handle(), Tr(L"Cannot activate GlobalKeyboardHook"), Tr(L"Error!"), MB_OK);
}

TDelayForm::~TDelayForm() { TEventBus::Default().UnregisterSubscriber(this); }

void TDelayForm::CreateControls() {
  FFont = MakeFont(16);
  FDelayFont = MakeFont(43);
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  FLabel1 = ::CreateWindowExW(0, L"STATIC",
                              L"The application is finished. The configured script is executed after the waiting "
                              L"time has expired. Press the ESC button to skip the execution or ENTER to execute the "
                              L"script immediately.",
                              WS_CHILD | WS_VISIBLE | SS_LEFT, 120, 8, 500, 100, Handle(), nullptr, instance, nullptr);
  FLblDelay = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_CENTER, 8, 128, 612, 59, Handle(),
                                nullptr, instance, nullptr);
  if (!FLabel1 || !FLblDelay) RaiseLastOSError(L"CreateWindowExW");
  ::SendMessageW(FLabel1, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), FALSE);
  ::SendMessageW(FLblDelay, WM_SETFONT, reinterpret_cast<WPARAM>(FDelayFont.Get()), FALSE);
}

void TDelayForm::SetDelayInSeconds(int value) {
  // After the countdown has ended, a new delay is ignored and the timer is not restarted.
  if (FCountdown.Ended()) return;
  FCountdown.Start(value);
  UpdateDelayLabel();
  FDelayTimer.SetEnabled(true);
}

void TDelayForm::SetCallback(TExecutorCallbackMethod method) { FCallbackMethod = std::move(method); }

void TDelayForm::OnStartExecution(const std::shared_ptr<IStartExecutionEvent>&) {
  if (FCountdown.Ended()) return;
  // ENTER through the hook removes the hook at once, so later key presses reach other programs
  // again.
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
  ::SetWindowTextW(FLblDelay, RemainingDelayText(FCountdown.RemainingTenths(), Tr(L"Seconds")).c_str());
}

void TDelayForm::EndCountdown(bool isCanceled) {
  // Stopping the timer, removing the hook, hiding and the callback all run only when Finish
  // returns true.
  if (!FCountdown.Finish()) return;
  FDelayTimer.SetEnabled(false);
  FKeyboardHook.Remove();
  Hide();
  // Posting makes the callback run after the current message, hook call or event handler has
  // returned; if posting fails, it runs right away.
  if (!::PostMessageW(Handle(), WM_COUNTDOWN_ENDED, isCanceled, 0)) CallBack(isCanceled);
}

void TDelayForm::CallBack(bool isCanceled) {
  if (FCallbackMethod) FCallbackMethod(isCanceled);
}

void TDelayForm::Paint() {
  PAINTSTRUCT ps;
  const HDC dc = ::BeginPaint(Handle(), &ps);
  RECT client;
  ::GetClientRect(Handle(), &client);
  // The panel that fills the window, with its raised edge.
  ::DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
  DrawBackupIcon(dc, 8, 8);
  ::EndPaint(Handle(), &ps);
}

LRESULT TDelayForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == FDelayTimer.Id()) {
        DelayTimerTimer();
        return 0;
      }
      break;
    case WM_CHAR:
      // WM_CHAR yields L'\r' for ENTER and 27 for ESC, the two values FormKeyPress compares.
      FormKeyPress(static_cast<wchar_t>(wParam));
      return 0;
    case WM_COUNTDOWN_ENDED:
      CallBack(wParam != 0);
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_CLOSE:
      // Closing only hides the window; the countdown goes on and still calls back.
      Hide();
      return 0;
  }
  return TWindow::HandleMessage(message, wParam, lParam);
}
