#pragma once
// The application object: main window, message loop, termination request, a queue of work
// for the main thread, and the error handler for exceptions that must not unwind into
// Windows. Services and threads use it without knowing the windows.
#include <windows.h>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TWindow;

// Sent to a dialog window after its dialog keys moved the keyboard focus; wParam is the control
// that has it now.
inline constexpr UINT WM_DIALOG_FOCUS_MOVED = WM_APP + 0x100;

// The names of the window styles: dark controls, or the system's colours.
inline const wchar_t* const StyleTabletDark = L"Tablet Dark";
inline const wchar_t* const StyleWindows = L"Windows";

class TApplication {
public:
  static TApplication& Instance();

  // Creates the hidden window through which queued work reaches the main thread. Called on
  // the main thread before any other member.
  void Initialize(const std::wstring& title);
  const std::wstring& Title() const { return FTitle; }

  // The application's active style; only StyleTabletDark and StyleWindows are known, and an
  // unknown name is refused (false) and changes nothing.
  bool TrySetStyle(const std::wstring& name);
  const std::wstring& ActiveStyle() const { return FActiveStyle; }

  // Windows whose keyboard input the loops pass through IsDialogMessage first. The arrow keys
  // pass labels by, and Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp turn the pages of a
  // window's page control, as in every property sheet.
  void AddDialogWindow(HWND window);
  void RemoveDialogWindow(HWND window);
  std::size_t DialogWindowCount() const { return FDialogWindows.size(); }

  // Takes ownership; the first window added becomes the main window.
  void AddForm(std::shared_ptr<TWindow> form);
  TWindow* MainForm() const { return FForms.empty() ? nullptr : FForms.front().get(); }

  // Runs until a termination request; a request made before Run ends it at its first turn.
  void Run();
  // Takes effect at the next turn of the message loop; code after the call still runs.
  void Terminate();
  // Terminate once every window agrees (TWindow::QueryEnd); false, with nothing requested, when
  // one keeps the program. Runs a message loop while a window asks; a request made meanwhile
  // (Exit while the run's end asks) is answered by the question already open, and gets false.
  bool TerminateWhenAllowed();
  bool Terminated() const { return FTerminated; }
  // A nested loop (a message box, a modal window) may have taken the wake-up of a
  // termination request; every handler that returns after the request wakes the loop it
  // returns to again, so that the request takes effect whichever loop saw it.
  void WakeIfTerminated();
  // Dispatches the messages that are waiting, then returns.
  void ProcessMessages();
  // Waits for one message and dispatches it; WM_QUIT requests termination.
  void HandleMessage();

  // Runs `work` on the main thread at a later turn of any message loop (modal loops too).
  // Safe from any thread; work queued after shutdown is dropped.
  void Queue(std::function<void()> work);

  // Shows an exception that reached a window procedure, a timer or queued work, or hands it
  // to OnException when one is set: one box at a time, and no second box of the same text
  // while the first is open or waiting.
  void HandleException(std::exception_ptr error);
  std::function<void(std::exception_ptr)> OnException;

  // Destroys the windows (in reverse order of creation) and the queue window.
  void Shutdown();

private:
  static LRESULT CALLBACK QueueWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static bool EscapeInMultiLineBox(HWND dialog, const MSG& msg);
  static bool EnterOnButton(HWND dialog, const MSG& msg);
  static bool ArrowPastLabels(HWND dialog, const MSG& msg);
  static bool TurnPage(HWND dialog, const MSG& msg);
  void RunQueued();
  bool DispatchOne(const MSG& msg);

  std::wstring FTitle;
  std::wstring FActiveStyle = StyleWindows;
  std::vector<HWND> FDialogWindows;
  std::vector<std::shared_ptr<TWindow>> FForms;
  bool FTerminated = false;
  bool FAskingWindows = false;
  bool FWakePending = false;
  HWND FQueueWindow = nullptr;
  struct TShownError {
    std::wstring Text;
    std::exception_ptr Error;
  };
  std::deque<TShownError> FErrors;  // the error shown now first, then those that wait for it
  std::mutex FQueueLock;
  std::deque<std::function<void()>> FQueue;
};

inline TApplication& Application() { return TApplication::Instance(); }

// Runs `action`; an exception is handed to the application's error handler instead of
// unwinding into Windows. The rule for what is caught where: every place where control comes
// back from Windows or a loop (a window procedure, a hook, a timer, queued work, a thread's
// function) catches everything, and a window's thread hands it here; a step whose failure must
// not stop a job's run (a log row, the callbacks of a finished program) catches every
// std::exception, and the run goes on to its end.
void CallGuarded(const std::function<void()>& action) noexcept;
