#pragma once
// The tile of one job configuration in the notifier's overview: its name and icon, the time
// since its last counted run, its overdue colour and bar, its check, and five actions: run the
// post-exit script now, skip a run, show the history, edit the file, delete the file.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dirrow.LogSummary.h"
#include "Dirrow.LogSummaryRead.h"
#include "Dirrow.TileRules.h"
#include "Forms.h"
#include "Quorvel.Interfaces.Configuration.h"
#include "Quorvel.Interfaces.Log.h"
#include "Quorvel.Interfaces.Settings.h"
#include "Win32.h"

class TLogForm;

namespace Dirrow {

// Posted by a tile to the main window, with the tile as LParam, to be removed.
inline constexpr UINT WM_REMOVE_FRAME = WM_USER + 100;

// Reads the configuration file `Name` into `File`, without a word. A file that cannot be read
// leaves `File` as it was, as does one that vanished since the listing or whose name cannot be
// used as a file name ("" of ".yaml", a device name, ".."); for those the reason is returned,
// else "".
std::wstring ReadConfigurationFile(const std::wstring& Name, TConfigFileDTO& File);
// Everything the notifier reads of a configuration file, into `Configuration`.
void FillConfiguration(IApplicationConfig& Configuration, const TConfigFileDTO& File);
// ReadConfigurationFile into `Configuration`: a file that cannot be read leaves empty values.
std::wstring LoadConfigurationFile(IApplicationConfig& Configuration, const std::wstring& Name);

// The facts of a loaded configuration as the tile and the overview judge them.
TConfigFacts ReadConfigFacts(IApplicationConfig& Configuration, const std::wstring& FileName, TDateTime LastRun);

// The tile actions in progress, counted for the overview that owns the tiles: while one runs,
// no tile may be destroyed, since the action may wait in a dialog or a run that dispatches
// messages (and so a reload or a removal may come due inside it). When the outermost action
// ends, `ended` runs; it must not throw. The tiles' manual runs are owned here, so that a run
// outlives whatever becomes of its tile.
class TTileActions {
public:
  explicit TTileActions(std::function<void()> ended) : FEnded(std::move(ended)) {}
  TTileActions(const TTileActions&) = delete;
  TTileActions& operator=(const TTileActions&) = delete;

  bool InProgress() const { return FDepth > 0 || !FRuns.empty(); }

  // Counts one action from its construction to its destruction, also when it ends by an error.
  class TScope {
  public:
    explicit TScope(TTileActions& actions) : FActions(actions) { ++FActions.FDepth; }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;
    ~TScope() {
      --FActions.FDepth;
      FActions.EndedWhenIdle();
    }

  private:
    TTileActions& FActions;
  };

  // Owns a manual run, counted as an action, from its start until RunEnded: neither a reload of
  // its tile (a skip), another run nor the tile's end drops it.
  void KeepRun(std::shared_ptr<IApplicationConfig> Run) { FRuns.push_back(std::move(Run)); }
  // Lets the run go; also from within the run's own end, whose caller holds the run meanwhile.
  // A run that is no longer kept changes nothing.
  void RunEnded(const IApplicationConfig* Run);

private:
  void EndedWhenIdle() {
    if (!InProgress()) FEnded();
  }

  int FDepth = 0;
  std::vector<std::shared_ptr<IApplicationConfig>> FRuns;
  std::function<void()> FEnded;
};

class TNotificationFrame : public TWindow {
public:
  enum : int {
    imgIcon = 100,
    lblConfigName,
    Label2,
    lblLastExecution,
    Label3,
    lblStatus,
    btnExecuteNow,
    BitBtn1,  // Skip execution
    BitBtn2,  // Display Log
    BitBtn3,  // Edit config
    BitBtn4,  // Delete config
  };
  static constexpr int FrameWidth = 252;
  // Taller than designed, for the buttons' two-line German captions.
  static constexpr int FrameHeight = 340;

  // A hidden child of `parent`, translated, with the settings and the log database resolved. Its
  // actions are counted in `actions`, which outlives the tile.
  TNotificationFrame(HWND parent, TTileActions& actions);

  // Loads `ConfigName`.yaml and fills the whole tile at once, keeping the last run it knows of
  // the same configuration; a file that cannot be read shows ERROR with the reason in the status
  // hint. The log is read on a thread of its own, which waits for another program's lock or
  // walks an old log meanwhile; the later run of the two is shown once it is read.
  void LoadConfiguration(const std::wstring& ConfigName);
  // The same with what a reload has read from the log for all tiles.
  void LoadConfiguration(const std::wstring& ConfigName, const TLogSummary& Log);
  // A reload's update of a tile that shows `ConfigName` already: it shows what a new tile would,
  // with its windows (and the keyboard focus) kept and only what changed drawn again; the file
  // (and the icon) is read again only when `ReadFile`.
  void Refill(const std::wstring& ConfigName, const TLogSummary& Log, bool ReadFile);

  const std::wstring& ConfigName() const { return FConfigFileName; }
  // Whether the file could not be read when the tile last read it.
  bool LoadFailed() const { return !FLoadError.empty(); }
  // The configuration as loaded, which the overview counts its problems from.
  IApplicationConfig& Configuration() const { return *FConfiguration; }
  TStatusColour StatusColour() const { return FStatus.Colour; }
  // The overview's close: the history window that the tile shows, if any, ends its reads and
  // deletion and closes, and its modal loop ends.
  void CloseHistory();

protected:
  // An action's button; runs the message loop of what the action waits in, counted as a tile
  // action meanwhile.
  void OnCommand(int id, int notifyCode) override;
  void OnPaint(HDC dc) override;
  // The whole tile is painted by OnPaint.
  bool OnEraseBackground(HDC) override { return true; }
  // The name in the status colour, the status text green or red.
  void OnControlColour(HDC dc, int id) override;
  // The tile's read of the log has ended (WM_TILE_LOG_READ).
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
  // The file's values, icon and name; the run's state follows by ShowLog or ShowLastRun.
  void LoadFile(const std::wstring& ConfigName);
  // The last run, the colour, the status and the actions from the file as loaded and `Log`.
  void ShowLog(const TLogSummary& Log);
  // The time since the last run, the colour, the bar and the check.
  void ShowLastRun();
  void ReadLog();
  void LogRead();
  // Sets a control's text when it differs, so that a reload draws only what it changed.
  void ShowText(int id, const std::wstring& text);
  void ShowConfigIcon();
  void UpdateStatus();
  void CheckConfiguration();
  // Starts the configuration's script as a run of its own, on a fresh configuration with a
  // logger fresh for it; ScriptEnded follows when it has ended, if the tile is still there. Runs
  // the message loop of the box that tells of a failed start.
  void actExecuteNowExecute();
  void ScriptEnded(uint32_t code);
  void actExecuteNowUpdate();
  void actSkipExecutionExecute();
  // Runs the history window's modal message loop until it is closed.
  void actDisplayLogExecute();
  void actDisplayLogUpdate();
  void SetDisplayLogEnabled(bool LogHasRows);
  // Runs the message loop of the utility's message box when the editor cannot be started.
  void actEditConfigExecute();
  // Runs the message loop of the confirmation box.
  void actDeleteConfigExecute();
  void SetStatusHint(const std::wstring& text);

  TTileActions& FActions;
  // Handed out weakly to what may outlive the tile: a run's end.
  std::shared_ptr<TNotificationFrame*> FLifetime = std::make_shared<TNotificationFrame*>(this);
  std::shared_ptr<IApplicationConfig> FConfiguration;
  // The values read from the file, for each run's own configuration.
  TConfigFileDTO FConfigFile;
  std::shared_ptr<ITrysilDatabase> FTrysilDatabase;
  std::shared_ptr<ISettings> FSettings;
  bool FCheckedForLogEntries = false;
  std::wstring FConfigFileName;
  std::wstring FLoadError;
  TDateTime FLastRun = 0;
  TConfigFacts FFacts;
  TTileStatus FStatus{TStatusColour::Grey, 0};
  bool FStatusError = false;
  HWND FToolTip = nullptr;
  TUniqueFont FBoldFont;
  TUniqueIcon FIcon;
  // The tile's own read of the log, until what it read is shown.
  std::unique_ptr<TLogSummaryRead> FLogRead;
  // The history window while it is shown.
  TLogForm* FHistory = nullptr;
};

}  // namespace Dirrow
