#pragma once
// The notifier's main window: one tile per job configuration, the number of problems that
// decides whether the notifier stays open, a reload on demand and whenever the configuration
// directory changes.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Dirrow.BrokenFiles.h"
#include "Dirrow.DirectoryMonitor.h"
#include "Dirrow.LogIndexes.h"
#include "Dirrow.NotificationFrame.h"
#include "Forms.h"
#include "Quorvel.Interfaces.CommandLine.h"
#include "Quorvel.Interfaces.Configuration.h"
#include "Quorvel.Interfaces.Settings.h"
#include "WorkerThread.h"

namespace Dirrow {

class TMainForm : public TWindow {
public:
  enum : int { lblDescription = 100, btnReload, ScrollBox1 };

  // Starts the first reload and the directory monitor, and requests termination when logging is
  // off or the log database is missing. The window shows itself once the first reload has built
  // the tiles, and only when something needs attention or /show was given; otherwise it
  // requests termination then.
  TMainForm();
  ~TMainForm() override;

  int ProblemCount() const { return FNumberOfProblems; }
  // Whether the window stays open: a problem was counted, or /show was given.
  bool NeedsAttention() const;
  // Removes and destroys every tile.
  void RemoveAllFrames();
  const std::vector<std::unique_ptr<TNotificationFrame>>& Frames() const { return FFrames; }
  // Lists and checks the configurations, then reads the log for them on a thread of its own; the
  // tiles stay as they are until the read is done (WM_LOG_READ), and another program's lock is
  // waited for there, never on the window's thread. A file that cannot be read is told about once
  // the tiles are rebuilt, in a message queued to the window's thread.
  void actReloadExecute();
  // The program's end: the indexes of an old log get their share of this start, then stop.
  void FinishLogIndexes();
  // Whether a reload is reading the log or owed.
  bool Reloading() const { return FLogReader != nullptr || FLogRead != nullptr || FReloadPending; }

protected:
  // The Reload button.
  void OnCommand(int id, int notifyCode) override;
  void OnTimer(UINT_PTR id) override;
  void OnSize(int width, int height) override;
  void OnDpiChanged() override;
  SIZE OnMinimumClientSize() override;
  // The tile of the control that Tab or an arrow key reached scrolls into view.
  void OnFocusMoved(HWND control) override;
  // Closing ends the notifier.
  void OnClose() override;
  // A tile asks to be removed (WM_REMOVE_FRAME).
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
  void FormCreate();
  void FormClose();
  // The log read for the reload has ended: its tiles are built once no tile action runs.
  void LogRead();
  // Loads and counts every configuration and rebuilds the tiles from what was read of the log;
  // then queues the message about the files that cannot be read.
  void RebuildTiles(const std::vector<std::wstring>& Names, const TLogSummary& Log, const TBrokenFiles& Broken);
  // After the first reload: the window shows itself or the program ends.
  void FirstReloadEnded();
  int CountProblems(const std::shared_ptr<IApplicationConfig>& Configuration, const TLogSummary& Log);
  void CreateFrames(const std::vector<std::wstring>& Names, const TLogSummary& Log);
  void DirectoryMonitorSetup();
  void StopDirectoryMonitor();
  void WMRemoveFrame(TNotificationFrame* Frame);
  // The directory changed (the monitor reports a burst once it has settled): a reload is owed.
  void ReloadAfterChange();
  // The Reload button: at once, or when the tile action in progress has ended.
  void RequestReload();
  // Runs the removals and the reload that had to wait, unless a tile action or a reload is
  // still in progress (its end posts WM_SERVE_PENDING) or a file is waited for to be read again.
  void ServePending();
  // A tile's button that has the keyboard (or gets it back), by the tile's name and the button's
  // id, so that the keyboard stays on the same button of the same tile when the tiles are rebuilt.
  struct TTileFocus {
    std::wstring Name;
    int Id = 0;
  };
  TTileFocus FocusedTileButton() const;
  void RestoreTileFocus(const TTileFocus& Focus);
  void PlaceChildren();
  // The top panel's height for a client area this wide: the whole description fits.
  int TopPanelHeightAt(int clientWidth) const;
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
  // Which unreadable files to wait for, and which the user was told about.
  TBrokenFileNotices FBrokenFiles;
  std::vector<TNotificationFrame*> FPendingRemovals;
  // The reload's read of the log and what it read, until the tiles are built from it.
  struct TLogRead;
  std::unique_ptr<TWorkerThread> FLogReader;
  std::shared_ptr<TLogRead> FLogRead;
  // Adds the indexes to an old log, once per start, until the program ends.
  std::unique_ptr<TLogIndexBuild> FLogIndexes;
  bool FFirstReloadEnded = false;
  // Goes off once after the pause before a file is read again.
  TWindowTimer FRereadTimer;
};

}  // namespace Dirrow
