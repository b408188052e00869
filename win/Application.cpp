#include "Application.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "Forms.h"
#include "Quorvel.Exceptions.h"
#include "Win32.h"

namespace {
constexpr UINT WM_RUN_QUEUED = WM_APP + 1;
constexpr UINT WM_WAKE = WM_APP + 2;
const wchar_t* const QueueWindowClass = L"Quorvel.QueueWindow";
}  // namespace

void CallGuarded(const std::function<void()>& action) noexcept {
  try {
    action();
  } catch (...) {
    Application().HandleException(std::current_exception());
  }
}

TApplication& TApplication::Instance() {
  static TApplication application;
  return application;
}

void TApplication::Initialize(const std::wstring& title) {
  FTitle = title;
  FTerminated = false;
  FWakePending = false;
  if (FQueueWindow) return;
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TApplication::QueueWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = QueueWindowClass;
  ::RegisterClassExW(&wc);
  FQueueWindow = ::CreateWindowExW(0, QueueWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!FQueueWindow) RaiseLastOSError(L"CreateWindowExW");
}

bool TApplication::TrySetStyle(const std::wstring& name) {
  if (name != StyleTabletDark && name != StyleWindows) return false;
  FActiveStyle = name;
  return true;
}

void TApplication::AddDialogWindow(HWND window) {
  if (std::find(FDialogWindows.begin(), FDialogWindows.end(), window) == FDialogWindows.end())
    FDialogWindows.push_back(window);
}

void TApplication::RemoveDialogWindow(HWND window) {
  FDialogWindows.erase(std::remove(FDialogWindows.begin(), FDialogWindows.end(), window), FDialogWindows.end());
}

void TApplication::AddForm(std::shared_ptr<TWindow> form) { FForms.push_back(std::move(form)); }

bool TApplication::DispatchOne(const MSG& msg) {
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return false;
  }
  // A copy: a dispatched message may destroy a window and shorten the list.
  const std::vector<HWND> dialogs = FDialogWindows;
  for (const HWND dialog : dialogs) {
    if (EscapeInMultiLineBox(dialog, msg) || EnterOnButton(dialog, msg) || TurnPage(dialog, msg)) return true;
    const HWND focus = ::GetFocus();
    if (ArrowPastLabels(dialog, msg) || ::IsDialogMessageW(dialog, const_cast<MSG*>(&msg))) {
      const HWND moved = ::GetFocus();
      if (moved != focus && ::IsWindow(dialog) && ::IsChild(dialog, moved))
        ::SendMessageW(dialog, WM_DIALOG_FOCUS_MOVED, reinterpret_cast<WPARAM>(moved), 0);
      return true;
    }
  }
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
  return true;
}

// A multi-line box keeps Esc for itself and asks its parent to close, which a window that hides on
// closing would take as "keep the edits"; Esc means Cancel there as in every other control.
bool TApplication::EscapeInMultiLineBox(HWND dialog, const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_ESCAPE || !::IsChild(dialog, msg.hwnd)) return false;
  wchar_t className[8];
  if (!::GetClassNameW(msg.hwnd, className, static_cast<int>(std::size(className))) ||
      _wcsicmp(className, L"Edit") != 0 || !(::GetWindowLongPtrW(msg.hwnd, GWL_STYLE) & ES_MULTILINE))
    return false;
  ::SendMessageW(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDCANCEL)));
  return true;
}

namespace {

bool IsKeyFor(HWND dialog, const MSG& msg) {
  return msg.message == WM_KEYDOWN && (msg.hwnd == dialog || ::IsChild(dialog, msg.hwnd));
}

}  // namespace

// Enter presses the focused push button. Windows' dialog manager would send its command to the
// dialog, which knows only its own buttons, not those of a child window such as a tile: the
// command goes to the button's own parent, as it does for the dialog's direct children.
bool TApplication::EnterOnButton(HWND dialog, const MSG& msg) {
  if (!IsKeyFor(dialog, msg) || msg.wParam != VK_RETURN) return false;
  const HWND button = ::GetFocus();
  if (!button || !::IsChild(dialog, button) || !::IsWindowEnabled(button) ||
      !(::SendMessageW(button, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
    return false;
  ::SendMessageW(::GetParent(button), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  return true;
}

// Windows' dialog manager moves the arrow keys on past the labels of a group; Wine's would put
// the (invisible) focus on them. The next control that is no label gets it, as Windows does.
bool TApplication::ArrowPastLabels(HWND dialog, const MSG& msg) {
  if (!IsKeyFor(dialog, msg) || msg.hwnd == dialog) return false;
  const bool previous = msg.wParam == VK_LEFT || msg.wParam == VK_UP;
  if (!previous && msg.wParam != VK_RIGHT && msg.wParam != VK_DOWN) return false;
  if (::SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) & DLGC_WANTARROWS)
    return false;
  const auto isLabel = [](HWND control) { return (::SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_STATIC) != 0; };
  HWND next = ::GetNextDlgGroupItem(dialog, msg.hwnd, previous);
  if (!next || !isLabel(next)) return false;
  while (next && next != msg.hwnd && isLabel(next)) next = ::GetNextDlgGroupItem(dialog, next, previous);
  if (next && next != msg.hwnd) ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
  return true;
}

bool TApplication::TurnPage(HWND dialog, const MSG& msg) {
  if (!IsKeyFor(dialog, msg) || ::GetKeyState(VK_CONTROL) >= 0) return false;
  const bool back = msg.wParam == VK_PRIOR || (msg.wParam == VK_TAB && ::GetKeyState(VK_SHIFT) < 0);
  if (!back && msg.wParam != VK_NEXT && msg.wParam != VK_TAB) return false;
  const HWND pages = ::FindWindowExW(dialog, nullptr, WC_TABCONTROLW, nullptr);
  const auto count = pages ? static_cast<int>(::SendMessageW(pages, TCM_GETITEMCOUNT, 0, 0)) : 0;
  if (count == 0) return false;
  const auto current = static_cast<int>(::SendMessageW(pages, TCM_GETCURSEL, 0, 0));
  const int next = (current + (back ? count - 1 : 1)) % count;
  const HWND focus = ::GetFocus();
  ::SendMessageW(pages, TCM_SETCURSEL, static_cast<WPARAM>(next), 0);
  // Selecting by message tells nobody: the window hears it as from a click on the tab.
  NMHDR changed{pages, static_cast<UINT_PTR>(::GetDlgCtrlID(pages)), static_cast<UINT>(TCN_SELCHANGE)};
  ::SendMessageW(dialog, WM_NOTIFY, changed.idFrom, reinterpret_cast<LPARAM>(&changed));
  // A control of the page that went away cannot keep the keyboard: the tab strip takes it, as in
  // Windows' property sheets (hiding it handed the focus to whatever came first in Tab order).
  const HWND keeper = ::IsWindowVisible(focus) ? focus : pages;
  if (::GetFocus() != keeper) ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(keeper), TRUE);
  return true;
}

void TApplication::Run() {
  while (!FTerminated) HandleMessage();
}

void TApplication::HandleMessage() {
  MSG msg;
  if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) {
    FTerminated = true;
    return;
  }
  DispatchOne(msg);
}

void TApplication::Terminate() {
  FTerminated = true;
  WakeIfTerminated();
}

bool TApplication::TerminateWhenAllowed() {
  // A second question inside the first would ask the user twice, and its answer could not
  // undo the first one's.
  if (FAskingWindows) return false;
  FAskingWindows = true;
  // A copy: a window may come or go while another one asks.
  const std::vector<std::shared_ptr<TWindow>> forms = FForms;
  bool allowed = true;
  try {
    allowed = std::all_of(forms.begin(), forms.end(), [](const auto& form) { return form->QueryEnd(); });
  } catch (...) {
    FAskingWindows = false;
    throw;
  }
  FAskingWindows = false;
  if (allowed) Terminate();
  return allowed;
}

void TApplication::WakeIfTerminated() {
  // Wakes GetMessage so that the loop sees the flag; no WM_QUIT that a message box would eat.
  if (!FTerminated || FWakePending || !FQueueWindow) return;
  FWakePending = ::PostMessageW(FQueueWindow, WM_WAKE, 0, 0) != FALSE;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!DispatchOne(msg)) break;
}

void TApplication::Queue(std::function<void()> work) {
  std::lock_guard lock(FQueueLock);
  if (!FQueueWindow) return;
  FQueue.push_back(std::move(work));
  ::PostMessageW(FQueueWindow, WM_RUN_QUEUED, 0, 0);
}

void TApplication::RunQueued() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(FQueueLock);
      if (FQueue.empty()) return;
      work = std::move(FQueue.front());
      FQueue.pop_front();
    }
    CallGuarded(work);
    WakeIfTerminated();
  }
}

LRESULT CALLBACK TApplication::QueueWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_RUN_QUEUED) {
    Instance().RunQueued();
    return 0;
  }
  if (message == WM_WAKE) {
    Instance().FWakePending = false;
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void TApplication::HandleException(std::exception_ptr error) {
  const std::wstring text = ExceptionMessage(error);
  ::OutputDebugStringW(text.c_str());
  // The open box's loop dispatches the messages of the handler that failed: a timer or a paint
  // that fails each time would stack a box per turn. An error already shown or waiting is not
  // shown again, and one that comes while a box is open waits until that box is closed.
  if (std::any_of(FErrors.begin(), FErrors.end(), [&](const TShownError& e) { return e.Text == text; })) return;
  FErrors.push_back({text, error});
  if (FErrors.size() > 1) return;
  while (!FErrors.empty()) {
    const TShownError shown = FErrors.front();
    if (OnException)
      OnException(shown.Error);
    else
      ::MessageBoxW(nullptr, shown.Text.c_str(), FTitle.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
    FErrors.pop_front();
  }
}

void TApplication::Shutdown() {
  while (!FForms.empty()) FForms.pop_back();
  HWND queueWindow;
  std::deque<std::function<void()>> dropped;  // destroyed outside the lock: they may queue again
  {
    std::lock_guard lock(FQueueLock);
    queueWindow = FQueueWindow;
    FQueueWindow = nullptr;
    dropped.swap(FQueue);
  }
  if (queueWindow) ::DestroyWindow(queueWindow);
}
