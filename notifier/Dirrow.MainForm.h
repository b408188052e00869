#pragma once
// The notifier's main window: one tile per job configuration, the number of problems that
// decides whether the notifier stays open, a reload on demand and whenever the configuration
// directory changes.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Dirrow.DirectoryMonitor.h"
#include "Dirrow.NotificationFrame.h"
#include "Forms.h"
#include "Quorvel.Interfaces.CommandLine.h"
#include "Quorvel.Interfaces.Configuration.h"
#include "Quorvel.Interfaces.Settings.h"

namespace Dirrow {

class TMainForm : public TWindow {
public:
  enum : int { lblDescription = 100, btnReload, ScrollBox1 };

  // Builds every tile, starts the directory monitor, and requests termination when logging is
  // off, the log database is missing, or nothing needs attention and /show was not given.
  TMainForm();
  ~TMainForm() override;

  int ProblemCount() const { return FNumberOfProblems; }
  // Whether the window stays open: a problem was counted, or /show was given.
  bool NeedsAttention() const;
  // Removes and destroys every tile.
  void RemoveAllFrames();
  const std::vector<std::unique_ptr<TNotificationFrame>>& Frames() const { return FFrames; }
  // Lists, loads and counts every configuration and rebuilds the tiles. Runs the message loop
  // of a loader's message box when a file cannot be parsed.
  void actReloadExecute();

protected:
  // The Reload button; runs the message loop of a loader's message box (actReloadExecute).
  void OnCommand(int id, int notifyCode) override;
  void OnTimer(UINT_PTR id) override;
  void OnSize(int width, int height) override;
  void OnDpiChanged() override;
  // The tile of the control that Tab or an arrow key reached scrolls into view.
  void OnFocusMoved(HWND control) override;
  // Closing ends the notifier.
  void OnClose() override;
  // A tile asks to be removed (WM_REMOVE_FRAME).
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
  void FormCreate();
  void FormClose();
  int CountProblems(const std::shared_ptr<IApplicationConfig>& Configuration, const TLogSummary& Log);
  void CreateFrames(const std::vector<std::wstring>& Names, const TLogSummary& Log);
  void DirectoryMonitorSetup();
  void StopDirectoryMonitor();
  void WMRemoveFrame(TNotificationFrame* Frame);
  // The directory changed: a reload is owed, run once the burst of changes has settled.
  void ReloadAfterChange();
  // The Reload button: at once, or when the tile action in progress has ended.
  void RequestReload();
  // Runs the removals and the reload that had to wait, unless a tile action or a reload is
  // still in progress (its end posts WM_SERVE_PENDING) or the burst has not settled yet.
  // Runs a loader's message box loop when it reloads (actReloadExecute).
  void ServePending();
  // Right after a change, a file that cannot be parsed may be half written: true when the
  // reload should wait a little and read it once more before the loader tells the user.
  bool HalfWrittenFileAfterChange(const std::vector<std::wstring>& Names);
  void PlaceChildren();
  void ScrollBox1Resize();
  void ScrollBy(int delta);

  std::shared_ptr<ISettings> FSettings;
  std::shared_ptr<ICommandLine> FCommandLine;
  int FNumberOfProblems = 0;
  std::unique_ptr<TChangeDirectoryNotifier> FDirectoryMonitor;
  std::vector<std::unique_ptr<TNotificationFrame>> FFrames;
  std::unique_ptr<TWindow> FScrollBoxWindow;
  HWND FScrollBox = nullptr;
  int FScrollPos = 0;
  // The tile actions and the reload in progress; no tile is destroyed while one runs.
  TTileActions FTileActions;
  bool FReloadPending = false;
  bool FClosed = false;  // closed by the user; the program ends when no tile action is left
  // The owed reload follows a change of the directory (not the button).
  bool FReloadAfterChange = false;
  // The owed reload reads the files once more after a file could not be parsed.
  bool FRereading = false;
  // When the first change of the burst that is still settling came (GetTickCount64).
  ULONGLONG FBurstStart = 0;
  std::vector<TNotificationFrame*> FPendingRemovals;
  // Goes off once the directory has been quiet for a while, and once after the pause before a
  // file is read again.
  TWindowTimer FSettleTimer;
  TWindowTimer FRereadTimer;
};

}  // namespace Dirrow
