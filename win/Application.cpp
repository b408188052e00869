#include "Application.h"

#include <algorithm>
#include <iterator>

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
  for (const HWND dialog : dialogs)
    if (EscapeInMultiLineBox(dialog, msg) || ::IsDialogMessageW(dialog, const_cast<MSG*>(&msg))) return true;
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
  if (OnException) {
    OnException(error);
    return;
  }
  const std::wstring text = ExceptionMessage(error);
  ::MessageBoxW(nullptr, text.c_str(), FTitle.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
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
