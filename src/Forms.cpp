/*
 * Each TWindow is found again from its HWND through GWLP_USERDATA, so the shared WindowProc routes
 * every message to the object's virtual HandleMessage inside CallGuarded. TApplication owns the
 * forms and runs the GetMessage loop. Any thread fills its mutex-guarded deque of work through
 * Queue; a message posted to a hidden message-only window makes the main thread drain that deque
 * in RunQueued. Terminate sets a flag and wakes the loop with WM_WAKE. Queue keeps work only
 * between Initialize and Shutdown, while the queue window exists.
 */
#include "Forms.h"

#include "Quorvel.Exceptions.h"
#include "TextConv.h"
#include "Win32.h"

namespace {
constexpr UINT WM_RUN_QUEUED = WM_APP + 1;
constexpr UINT WM_WAKE = WM_APP + 2;
const wchar_t* const QueueWindowClass = L"Quorvel.QueueWindow";
}  // namespace

// Rethrows the stored exception so the catch clauses can sort it by type: the program's own
// Exception first, then any standard exception with its narrow what() text converted from UTF-8,
// then anything else.
std::wstring ExceptionMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return Utf8ToWide(e.what());
  } catch (...) {
    return L"Unknown exception";
  }
}

void CallGuarded(const std::function<void()>& action) noexcept {
  try {
    action();
  } catch (...) {
    Application().HandleException(std::current_exception());
  }
}

// Clears the back pointer first, so messages sent during DestroyWindow go to DefWindowProcW and
// never reach a half-destroyed object.
TWindow::~TWindow() {
  if (FHandle) {
    ::SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    ::DestroyWindow(FHandle);
  }
}

void TWindow::CreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const std::wstring& caption, int x,
                           int y, int width, int height, HWND parent, HICON icon) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // The class is registered only the first time its name is used in this module; later windows of
  // that name reuse it, and their icon argument is then ignored.
  if (!::GetClassInfoExW(instance, className, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TWindow::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = icon ? icon : ::LoadIconW(instance, L"MAINICON");
    wc.lpszClassName = className;
    if (!::RegisterClassExW(&wc)) RaiseLastOSError(L"RegisterClassExW");
  }
  // Passing this as the creation parameter lets WindowProc store it at WM_NCCREATE, so FHandle is
  // already set when CreateWindowExW returns.
  if (!::CreateWindowExW(exStyle, className, caption.c_str(), style, x, y, width, height, parent, nullptr, instance,
                         this))
    RaiseLastOSError(L"CreateWindowExW");
}

void TWindow::Show() { ::ShowWindow(FHandle, SW_SHOW); }

void TWindow::Hide() { ::ShowWindow(FHandle, SW_HIDE); }

bool TWindow::Visible() const { return FHandle && ::IsWindowVisible(FHandle); }

void TWindowTimer::SetEnabled(bool value) {
  // A window without a handle leaves FEnabled false, so a later call can still start the timer
  // once the handle exists.
  if (value == FEnabled || !FWindow.Handle()) return;
  if (value) {
    if (!::SetTimer(FWindow.Handle(), FId, FInterval, nullptr)) RaiseLastOSError(L"SetTimer");
  } else {
    ::KillTimer(FWindow.Handle(), FId);
  }
  FEnabled = value;
}

LRESULT TWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(FHandle, message, wParam, lParam);
}

LRESULT CALLBACK TWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before WM_NCCREATE find no object and go to DefWindowProcW below.
  if (message == WM_NCCREATE) {
    auto* window = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    window->FHandle = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<TWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  // After WM_NCDESTROY the handle is invalid, so the object forgets it and its destructor skips
  // DestroyWindow.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    window->FHandle = nullptr;
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  LRESULT result = 0;
  bool handled = false;
  // When HandleMessage throws, handled stays false: the application's handler gets the exception
  // and the message falls back to default processing.
  CallGuarded([&] {
    result = window->HandleMessage(message, wParam, lParam);
    handled = true;
  });
  return handled ? result : ::DefWindowProcW(hwnd, message, wParam, lParam);
}

TApplication& TApplication::Instance() {
  static TApplication application;
  return application;
}

void TApplication::Initialize(const std::wstring& title) {
  FTitle = title;
  FTerminated = false;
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

void TApplication::AddForm(std::shared_ptr<TWindow> form) { FForms.push_back(std::move(form)); }

bool TApplication::DispatchOne(const MSG& msg) {
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return false;
  }
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
  return true;
}

void TApplication::Run() {
  MSG msg;
  while (!FTerminated) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      FTerminated = true;
      break;
    }
    DispatchOne(msg);
  }
}

void TApplication::Terminate() {
  FTerminated = true;
  // Wakes GetMessage so that the loop sees the flag; no WM_QUIT that a message box would eat.
  if (FQueueWindow) ::PostMessageW(FQueueWindow, WM_WAKE, 0, 0);
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!DispatchOne(msg)) break;
}

void TApplication::Queue(std::function<void()> work) {
  std::lock_guard lock(FQueueLock);
  // Work queued before Initialize or after Shutdown is dropped here without notice.
  if (!FQueueWindow) return;
  FQueue.push_back(std::move(work));
  ::PostMessageW(FQueueWindow, WM_RUN_QUEUED, 0, 0);
}

// Takes one item per lock and runs it unlocked, so work may call Queue itself without deadlock;
// items added while draining run in the same pass.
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
  }
}

LRESULT CALLBACK TApplication::QueueWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_RUN_QUEUED) {
    Instance().RunQueued();
    return 0;
  }
  if (message == WM_WAKE) return 0;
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
    // With FQueueWindow cleared under the lock, later Queue calls drop their work.
    dropped.swap(FQueue);
  }
  if (queueWindow) ::DestroyWindow(queueWindow);
}
