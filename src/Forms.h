#pragma once
// The window toolkit the programs stand on: the application object (main window, message
// loop, termination request, a queue of work for the main thread) and the base of every
// window (class registration, `this` kept with the window, exceptions stopped at the
// window procedure and shown by the application's error handler).
#include <windows.h>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TWindow {
public:
  TWindow() = default;
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;
  virtual ~TWindow();

  HWND Handle() const { return FHandle; }
  // Shows without blocking; Hide keeps the window and all it holds.
  void Show();
  void Hide();
  bool Visible() const;

protected:
  // Registers the class once and creates the window; `this` travels with it from WM_NCCREATE on.
  void CreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const std::wstring& caption, int x, int y,
                    int width, int height, HWND parent, HICON icon = nullptr);
  // Messages not handled return DefWindowProcW's answer.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND FHandle = nullptr;
};

// A timer of a window: WM_TIMER with its id reaches the window while it is enabled; it stops
// when its owner goes.
class TWindowTimer {
public:
  TWindowTimer(const TWindow& window, UINT_PTR id, UINT intervalMs) : FWindow(window), FId(id), FInterval(intervalMs) {}
  TWindowTimer(const TWindowTimer&) = delete;
  TWindowTimer& operator=(const TWindowTimer&) = delete;
  ~TWindowTimer() { SetEnabled(false); }

  UINT_PTR Id() const { return FId; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);

private:
  const TWindow& FWindow;
  UINT_PTR FId;
  UINT FInterval;
  bool FEnabled = false;
};

class TApplication {
public:
  static TApplication& Instance();

  // Creates the hidden window through which queued work reaches the main thread. Called on
  // the main thread before any other member.
  void Initialize(const std::wstring& title);
  const std::wstring& Title() const { return FTitle; }

  // Takes ownership; the first window added becomes the main window.
  void AddForm(std::shared_ptr<TWindow> form);
  TWindow* MainForm() const { return FForms.empty() ? nullptr : FForms.front().get(); }
  bool MainFormOnTaskBar = true;
  bool ShowMainForm = true;

  // Runs until a termination request; a request made before Run ends it at its first turn.
  void Run();
  // Takes effect at the next turn of the message loop; code after the call still runs.
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Dispatches the messages that are waiting, then returns.
  void ProcessMessages();

  // Runs `work` on the main thread at a later turn of any message loop (modal loops too).
  // Safe from any thread; work queued after shutdown is dropped.
  void Queue(std::function<void()> work);

  // Shows an exception that reached a window procedure, a timer or queued work, or hands it
  // to OnException when one is set.
  void HandleException(std::exception_ptr error);
  std::function<void(std::exception_ptr)> OnException;

  // Destroys the windows (in reverse order of creation) and the queue window.
  void Shutdown();

private:
  static LRESULT CALLBACK QueueWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void RunQueued();
  bool DispatchOne(const MSG& msg);

  std::wstring FTitle;
  std::vector<std::shared_ptr<TWindow>> FForms;
  bool FTerminated = false;
  HWND FQueueWindow = nullptr;
  std::mutex FQueueLock;
  std::deque<std::function<void()>> FQueue;
};

inline TApplication& Application() { return TApplication::Instance(); }

// Runs `action`; an exception is handed to the application's error handler instead of
// unwinding into Windows.
void CallGuarded(const std::function<void()>& action) noexcept;

// The text to show for an exception of any kind.
std::wstring ExceptionMessage(std::exception_ptr error);
