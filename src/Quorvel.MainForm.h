#pragma once
// The launcher's main window: never shown, it lives in the tray. It decides what a launch
// does (run the job of /exec, open the editor for /config, or wait), shows the job's
// balloons and icon, and hands every arriving volume to the drive batch.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "Container.h"
#include "Forms.h"
#include "Quorvel.Events.h"
#include "Quorvel.Exceptions.h"
#include "Quorvel.Interfaces.h"
#include "Win32.h"

class TAppConfigForm;
class TSettingsForm;

class TMainForm : public TWindow {
public:
  enum : int { mnuStatus = 200, actOpenConfigWindow, actOpenSettingsWindow, actCloseApp };
  static constexpr UINT WM_TRAYICON = WM_APP + 1;

  // Creates the hidden window with its tray icon and subscribes to the job's events; the
  // editor and the settings window are resolved from `container` when first needed.
  explicit TMainForm(TContainer& container);
  ~TMainForm() override;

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
  void WMDeviceChange(WPARAM wParam, LPARAM lParam);
  void TrayMenuPopup();
  void ShowTrayMenu();
  void actCloseAppExecute();
  void actOpenConfigWindowExecute();
  void actOpenSettingsWindowExecute();
  void RunExecCommand();
  void HandleConfigNotFound(const EConfigFileNotFound& E);
  void HandleConfigError(const EConfigFileError& E);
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
  NOTIFYICONDATAW FIconData{};
  // Whether the shell speaks version 4 of the tray icon's messages.
  bool FVersion4 = false;
  UINT FTaskbarCreated = 0;
};

// The container's delegate: the window, owned by the application object, with its services
// injected; the start-up dispatch has run when it returns.
std::shared_ptr<TMainForm> CreateMainForm(TContainer& container);
