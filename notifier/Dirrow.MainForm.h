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
#include "Quorvel.Interfaces.h"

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
  // Lists, loads and counts every configuration and rebuilds the tiles.
  void actReloadExecute();

protected:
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
  // A reload or a tile action is running: no tile may be destroyed now.
  bool TilesInUse() const;
  void RequestReload();
  void ServePending();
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
  bool FReloading = false;
  bool FReloadPending = false;
  std::vector<TNotificationFrame*> FPendingRemovals;
  // Looks again for a reload or removal that had to wait for a running tile action.
  TWindowTimer FPendingTimer;
};

}  // namespace Dirrow
