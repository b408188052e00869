#pragma once
// The tile of one job configuration in the notifier's overview: its name and icon, the time
// since its last counted run, its overdue colour and bar, its check, and five actions: run the
// post-exit script now, skip a run, show the history, edit the file, delete the file.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "Dirrow.LogSummary.h"
#include "Dirrow.TileRules.h"
#include "Forms.h"
#include "Quorvel.Interfaces.Configuration.h"
#include "Quorvel.Interfaces.Log.h"
#include "Quorvel.Interfaces.Settings.h"
#include "Win32.h"

namespace Dirrow {

// Posted by a tile to the main window, with the tile as LParam, to be removed.
inline constexpr UINT WM_REMOVE_FRAME = WM_USER + 100;

// Loads the configuration file `Name` into `Configuration`, without a word. A file that cannot
// be read leaves empty values, as does one that vanished since the listing or whose name cannot
// be used as a file name ("" of ".yaml", a device name, ".."); for those the reason is returned,
// else "".
std::wstring LoadConfigurationFile(IApplicationConfig& Configuration, const std::wstring& Name);

// The facts of a loaded configuration as the tile and the overview judge them.
TConfigFacts ReadConfigFacts(IApplicationConfig& Configuration, const std::wstring& FileName, TDateTime LastRun);

// The tile actions in progress, counted for the overview that owns the tiles: while one runs,
// no tile may be destroyed, since the action may wait in a dialog or a run that dispatches
// messages (and so a reload or a removal may come due inside it). When the outermost action
// ends, `ended` runs; it must not throw.
class TTileActions {
public:
  explicit TTileActions(std::function<void()> ended) : FEnded(std::move(ended)) {}
  TTileActions(const TTileActions&) = delete;
  TTileActions& operator=(const TTileActions&) = delete;

  bool InProgress() const { return FDepth > 0; }

  // Counts one action from its construction to its destruction, also when it ends by an error.
  class TScope {
  public:
    explicit TScope(TTileActions& actions) : FActions(actions) { ++FActions.FDepth; }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;
    ~TScope() {
      if (--FActions.FDepth == 0) FActions.FEnded();
    }

  private:
    TTileActions& FActions;
  };

private:
  int FDepth = 0;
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

  // A child of `parent`, translated, with the settings and the log database resolved. Its
  // actions are counted in `actions`, which outlives the tile.
  TNotificationFrame(HWND parent, TTileActions& actions);

  // Loads `ConfigName`.yaml and fills the whole tile, with the last run read from the log; a
  // file that cannot be read shows ERROR with the reason in the status hint.
  void LoadConfiguration(const std::wstring& ConfigName);
  // The same with what a reload has read from the log for all tiles.
  void LoadConfiguration(const std::wstring& ConfigName, const TLogSummary& Log);
  // A reload's update of a tile that shows `ConfigName` already: it shows what a new tile would,
  // with its windows (and the keyboard focus) kept; the file is read again only when `FileChanged`.
  void Refill(const std::wstring& ConfigName, const TLogSummary& Log, bool FileChanged);

  const std::wstring& ConfigName() const { return FConfigFileName; }
  // The configuration as loaded, which the overview counts its problems from.
  IApplicationConfig& Configuration() const { return *FConfiguration; }
  TStatusColour StatusColour() const { return FStatus.Colour; }

protected:
  // An action's button; runs the message loop of what the action waits in, counted as a tile
  // action meanwhile.
  void OnCommand(int id, int notifyCode) override;
  void OnPaint(HDC dc) override;
  // The whole tile is painted by OnPaint.
  bool OnEraseBackground(HDC) override { return true; }
  // The name in the status colour, the status text green or red.
  void OnControlColour(HDC dc, int id) override;

private:
  void LoadFile(const std::wstring& ConfigName);
  // The last run, the colour, the status and the actions from the file as loaded and `Log`.
  void ShowLog(const TLogSummary& Log);
  void ShowConfigIcon();
  void UpdateStatus();
  void CheckConfiguration();
  // Starts the configuration's script; ScriptEnded follows when it has ended. Runs the message
  // loop of the box that tells of a failed start.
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
  std::shared_ptr<IApplicationConfig> FConfiguration;
  // The configuration whose script runs now, kept for the run's end.
  std::shared_ptr<IApplicationConfig> FRunningConfiguration;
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
};

}  // namespace Dirrow
