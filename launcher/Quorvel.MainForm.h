#pragma once
// The launcher's main window: never shown, it lives in the tray. It decides what a launch
// does (run the job of /exec, open the editor for /config, or wait), shows the job's
// balloons and icon, and hands every arriving volume to the drive batch.
#include <windows.h>
#include <shellapi.h>

#include <deque>
#include <memory>
#include <string>

#include "Container.h"
#include "Forms.h"
#include "Quorvel.Events.h"
#include "Quorvel.Exceptions.h"
#include "Quorvel.Interfaces.CommandLine.h"
#include "Quorvel.Interfaces.Commands.h"
#include "Quorvel.Interfaces.Settings.h"
#include "Quorvel.Interfaces.Utility.h"
#include "Win32.h"

class TAppConfigForm;
class TSettingsForm;

class TMainForm : public TWindow {
public:
  enum : int { mnuStatus = 200, actOpenConfigWindow, actOpenSettingsWindow, actCloseApp };
  static constexpr UINT WM_TRAYICON = WM_APP + 1;
  // Posted to itself when a drive arrived: its batch runs from the window's own queue.
  static constexpr UINT WM_RUNARRIVEDDRIVES = WM_APP + 2;

  // Creates the hidden window with its tray icon and subscribes to the job's events; the
  // editor and the settings window are resolved from `container` when first needed.
  explicit TMainForm(TContainer& container);
  ~TMainForm() override;

  // Runs a message loop: the start-up dispatch (the job of /exec, the dialogs of a missing or
  // broken configuration) runs here.
  void Inject(std::shared_ptr<ICommandLine> CommandLine, std::shared_ptr<ISettings> Settings,
              std::shared_ptr<IExecCommand> ExecCommand, std::shared_ptr<IMonitorCommand> MonitorCommand,
              std::shared_ptr<IUtility> Utility);

  // What the tray shows: the image index, the last balloon text and the status line.
  int IconIndex() const { return FIconIndex; }
  // The tray's picture for an icon index.
  HICON Image(int index) const { return FImages[index].Get(); }
  const std::wstring& BalloonShown() const { return FBalloonShown; }
  const std::wstring& StatusCaption() const { return FStatusCaption; }
  // Builds the popup menu as it would open (tests read it), without showing it.
  TUniqueMenu BuildTrayMenu();

  TAppConfigForm* AppConfigForm() const { return FAppConfigForm.get(); }
  TSettingsForm* SettingsForm() const { return FSettingsForm.get(); }

protected:
  // Closing the hidden window (task manager, session end, tests) is the same as Exit.
  void OnClose() override { actCloseAppExecute(); }
  // The tray icon's messages, the shell's restart and drives coming and going.
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void OnCommand(int id, int notifyCode) override;
  // The tray's icons drawn anew at the new size.
  void OnDpiChanged() override;

private:
  void FormCreate();
  void LoadTrayImages();
  void OnChangeIconEvent(const std::shared_ptr<IChangeIconEvent>& AEvent);
  void OnDisplayBalloon(const std::shared_ptr<IDisplayBalloonEvent>& AEvent);
  // Only takes note of an arriving volume: the system waits for the answer, and a batch run
  // here would run its dialogs and the script inside the system's call.
  void WMDeviceChange(WPARAM wParam, LPARAM lParam);
  // Starts the batch of the next drive that arrived when none runs; the end of a batch brings
  // the next here. Runs the message loops of the drive's dialogs; a drive that arrives meanwhile
  // is added to the list and handled after the running batch.
  void RunArrivedDriveBatches();
  void TrayMenuPopup();
  // Runs a message loop (the menu's) until the menu closes.
  void ShowTrayMenu();
  void actCloseAppExecute();
  void actOpenConfigWindowExecute();
  void actOpenSettingsWindowExecute();
  // These three run a message loop: the job's start and the dialogs. The question of a broken
  // configuration opens the editor on Yes, with the file loaded when `LoadInEditor`.
  void RunExecCommand();
  void HandleConfigNotFound(const EConfigFileNotFound& E);
  void HandleConfigError(const EConfigFileError& E, bool LoadInEditor);
  std::wstring ExecId();
  // Adds the icon, or changes it with `message` NIM_MODIFY.
  void NotifyIcon(DWORD message, UINT flags);

  TContainer& FContainer;
  std::shared_ptr<TAppConfigForm> FAppConfigForm;
  std::shared_ptr<TSettingsForm> FSettingsForm;
  std::shared_ptr<ICommandLine> FCommandLine;
  std::shared_ptr<IMonitorCommand> FMonitorCommand;
  std::shared_ptr<IExecCommand> FExecCommand;
  std::shared_ptr<ISettings> FSettings;
  std::shared_ptr<IUtility> FUtility;

  TUniqueIcon FImages[2];
  int FIconIndex = 0;
  std::wstring FBalloonShown;
  std::wstring FStatusCaption;
  // Drive letters whose batch is still to run, in the order they arrived; each at most once.
  std::deque<wchar_t> FArrivedDrives;
  bool FRunningDriveBatch = false;
  NOTIFYICONDATAW FIconData{};
  // Whether the shell speaks version 4 of the tray icon's messages.
  bool FVersion4 = false;
  UINT FTaskbarCreated = 0;
};

// The container's delegate: the window, owned by the application object, with its services
// injected; the start-up dispatch has run when it returns. Runs a message loop (Inject).
std::shared_ptr<TMainForm> CreateMainForm(TContainer& container);
