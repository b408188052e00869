#pragma once
// The notifier's main window: one tile per job configuration, the number of problems that
// decides whether the notifier stays open, a reload on demand and whenever the configuration
// directory changes.
#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Dirrow.BrokenFiles.h"
#include "Dirrow.ConfigEnumerator.h"
#include "Dirrow.DirectoryMonitor.h"
#include "Dirrow.LogIndexes.h"
#include "Dirrow.NotificationFrame.h"
#include "Forms.h"
#include "Quorvel.Interfaces.CommandLine.h"
#include "Quorvel.Interfaces.Configuration.h"
#include "Quorvel.Interfaces.Settings.h"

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
  // Lists the configurations and checks every file (after the Reload button) or those that
  // changed since their tiles read them or whose last read failed (after a change), then reads the log for all of them
  // on a thread of its own; the tiles stay as they are until the read is done (WM_LOG_READ), and another program's lock
  // is waited for there, never on the window's thread. A file that cannot be read is told about once the tiles are
  // updated, in a message queued to the window's thread.
  void actReloadExecute();
  // The program's end: the indexes of an old log get their share of a start that showed nothing,
  // and stop at once after a window the user closed.
  void FinishLogIndexes();
  // Whether a reload is reading the log or owed.
  bool Reloading() const { return FReload != nullptr || FReloadPending; }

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
  // Brings the tiles to the listed files with what was read of the log: a tile is created for a
  // new file, loaded again for a changed one and removed with its file; every tile shows the log
  // as read, and keeps its windows (and with them the keyboard focus) unless its file is gone.
  // Then queues the message about the files that cannot be read.
  // The files of `Read` are read again; the other tiles keep what they read of their files.
  void UpdateTiles(const std::vector<TConfigurationFile>& Files, const std::set<std::wstring>& Read,
                   const TLogSummary& Log, const TBrokenFiles& Broken);
  // Whether `File` is new or has changed since its tile last read it.
  bool Changed(const TConfigurationFile& File) const;
  // Whether the last read of the file `Name` failed.
  bool LastReadFailed(const std::wstring& Name) const;
  // After the first reload: the window shows itself or the program ends.
  void FirstReloadEnded();
  int CountProblems(IApplicationConfig& Configuration, const TLogSummary& Log);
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
  void PlaceChildren();
  // The top panel's height for a client area this wide: the whole description fits.
  int TopPanelHeightAt(int clientWidth) const;
  void ScrollBox1Resize();
  void ScrollBy(int delta);
  // The tile that holds `control`; null for none.
  TNotificationFrame* TileOf(HWND control) const;
  // A tile's rectangle in the view's coordinates, as it is scrolled now.
  RECT BoundsInView(const TNotificationFrame& Tile) const;
  // Where a tile lies in the whole area the tiles flow in, however far it is scrolled.
  POINT PlaceOf(const TNotificationFrame& Tile) const;
  // Scrolls the tile of `control` into view, as far as it fits.
  void ShowTileOf(HWND control);

  std::shared_ptr<ISettings> FSettings;
  std::shared_ptr<ICommandLine> FCommandLine;
  int FNumberOfProblems = 0;
  std::unique_ptr<TChangeDirectoryNotifier> FDirectoryMonitor;
  std::vector<std::unique_ptr<TNotificationFrame>> FFrames;
  // The files as the tiles last read them, by name, and those of them that could not be read.
  std::map<std::wstring, TConfigurationFile> FShownFiles;
  TBrokenFiles FShownBroken;
  std::unique_ptr<TWindow> FScrollBoxWindow;
  HWND FScrollBox = nullptr;
  int FScrollPos = 0;
  // The tile actions and the reload in progress; no tile is destroyed while one runs.
  TTileActions FTileActions;
  bool FReloadPending = false;
  bool FClosed = false;  // closed by the user; the program ends when no tile action is left
  // The owed reload follows a change of the directory (not the button).
  bool FReloadAfterChange = false;
  // The owed reload reads every file (the button).
  bool FReadAll = false;
  // Which unreadable files to wait for, and which the user was told about.
  TBrokenFileNotices FBrokenFiles;
  std::vector<TNotificationFrame*> FPendingRemovals;
  // The reload whose read of the log runs or has ended, until the tiles are built from it.
  struct TReload;
  std::unique_ptr<TReload> FReload;
  // Adds the indexes to an old log, once per start, until the program ends.
  std::unique_ptr<TLogIndexBuild> FLogIndexes;
  bool FFirstReloadEnded = false;
  // Goes off once after the pause before a file is read again.
  TWindowTimer FRereadTimer;
};

}  // namespace Dirrow
