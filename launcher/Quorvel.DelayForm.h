#pragma once
// The countdown before a job's post-exit script. Enter starts the script at once and Esc
// skips it, also when pressed in another program: a low-level keyboard hook takes both keys
// from the whole desktop while the countdown runs and posts them on the event bus. Closing the
// window only hides it; the countdown goes on and still calls back.
#include <windows.h>

#include <functional>
#include <memory>

#include "Forms.h"
#include "Quorvel.Countdown.h"
#include "Quorvel.Events.h"
#include "Quorvel.Interfaces.Configuration.h"
#include "Quorvel.Interfaces.Utility.h"
#include "Win32.h"

// The program has one keyboard hook at most: installing a second one fails.
bool InstallKeyboardHook();
void RemoveKeyboardHook();

// Removes the hook on going, and only a hook it installed itself.
class TKeyboardHookOwner {
public:
  TKeyboardHookOwner() = default;
  TKeyboardHookOwner(const TKeyboardHookOwner&) = delete;
  TKeyboardHookOwner& operator=(const TKeyboardHookOwner&) = delete;
  ~TKeyboardHookOwner() { Remove(); }

  bool Install() { return FInstalled = InstallKeyboardHook(); }
  void Remove();
  bool Installed() const { return FInstalled; }

private:
  bool FInstalled = false;
};

class TDelayForm : public TWindow, public ICountdown {
public:
  // Resolves IUtility from the global container; says so when the keyboard hook cannot be had.
  TDelayForm();
  ~TDelayForm() override;

  void SetDelayInSeconds(int value);
  void SetCallback(TExecutorCallbackMethod method);
  // Shows the window and counts Seconds down.
  void Start(int32_t Seconds, TExecutorCallbackMethod Callback) override;

  void OnStartExecution(const std::shared_ptr<IStartExecutionEvent>& AEvent);
  void OnCancelExecution(const std::shared_ptr<ICancelExecutionEvent>& AEvent);

protected:
  void OnTimer(UINT_PTR id) override;
  void OnChar(wchar_t character) override;
  void OnPaint(HDC dc) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
  void FormKeyPress(wchar_t key);
  void DelayTimerTimer();
  void UpdateDelayLabel();
  void EndCountdown(bool isCanceled);
  void CallBack(bool isCanceled);

  TCountdown FCountdown;
  TExecutorCallbackMethod FCallbackMethod;
  std::shared_ptr<IUtility> FUtility;
  TKeyboardHookOwner FKeyboardHook;
  TWindowTimer FDelayTimer;
};
