#include "Quorvel.MainForm.h"

#include <dbt.h>

#include <algorithm>

#include "DBTTypes.h"
#include "EventBus.h"
#include "Format.h"
#include "GnuGetText.h"
#include "Quorvel.AppConfigForm.h"
#include "Quorvel.Icons.h"
#include "Quorvel.SettingsForm.h"
#include "Quorvel.TrayText.h"
#include "ShortcutFinder.h"

namespace {

constexpr UINT TrayIconId = 1;

void CopyText(wchar_t* target, size_t size, const std::wstring& text) {
  const size_t count = std::min(text.size(), size - 1);
  text.copy(target, count);
  target[count] = L'\0';
}

}  // namespace

TMainForm::TMainForm(TContainer& container) : FContainer(container) {
  CreateHandle(L"TMainForm", 0, WS_OVERLAPPEDWINDOW | WS_MINIMIZE, L"MainForm", CW_USEDEFAULT, CW_USEDEFAULT, 608, 437,
               nullptr);
  FormCreate();
}

TMainForm::~TMainForm() {
  TEventBus::Default().UnregisterSubscriber(this);
  if (Handle()) ::Shell_NotifyIconW(NIM_DELETE, &FIconData);
}

void TMainForm::FormCreate() {
  LoadTrayImages();
  FIconData.cbSize = sizeof FIconData;
  FIconData.hWnd = Handle();
  FIconData.uID = TrayIconId;
  FIconData.uCallbackMessage = WM_TRAYICON;
  FIconData.uVersion = NOTIFYICON_VERSION_4;
  CopyText(FIconData.szTip, std::size(FIconData.szTip), Tr(L"Quorvel Menu"));
  // A restarted Explorer forgets every tray icon; it announces itself with this message.
  FTaskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
  NotifyIcon(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  // A tray that fails must not break the job that posted the event.
  TEventBus::Default().RegisterSubscriberForEvents<IChangeIconEvent>(
      this, [this](const std::shared_ptr<IChangeIconEvent>& e) { CallGuarded([&] { OnChangeIconEvent(e); }); });
  TEventBus::Default().RegisterSubscriberForEvents<IDisplayBalloonEvent>(
      this, [this](const std::shared_ptr<IDisplayBalloonEvent>& e) { CallGuarded([&] { OnDisplayBalloon(e); }); });
  Hide();
}

void TMainForm::LoadTrayImages() {
  // Drawn at the size the tray shows them, not scaled up from a smaller one.
  const int size = Metric(SM_CXSMICON);
  FImages[0] = ApplicationIcon(size);
  // From the script's start on the icon differs, so the user sees the job is past its program.
  FImages[1] = LoadIconAtSize(nullptr, IDI_INFORMATION, size);
}

void TMainForm::OnDpiChanged() {
  LoadTrayImages();
  NotifyIcon(NIM_MODIFY, NIF_ICON);
}

void TMainForm::NotifyIcon(DWORD message, UINT flags) {
  FIconData.uFlags = flags;
  FIconData.hIcon = FImages[FIconIndex].Get();
  // Without a shell (a session without tray) the window still works; the icon comes back
  // when the task bar announces itself.
  if (message == NIM_ADD) {
    FVersion4 = ::Shell_NotifyIconW(NIM_ADD, &FIconData) && ::Shell_NotifyIconW(NIM_SETVERSION, &FIconData);
  } else {
    ::Shell_NotifyIconW(message, &FIconData);
  }
}

void TMainForm::Inject(std::shared_ptr<ICommandLine> CommandLine, std::shared_ptr<ISettings> Settings,
                       std::shared_ptr<IExecCommand> ExecCommand, std::shared_ptr<IMonitorCommand> MonitorCommand,
                       std::shared_ptr<IUtility> Utility) {
  FAppConfigForm.reset();
  CheckNotNull(CommandLine, L"CommandLine");
  CheckNotNull(Settings, L"Settings");
  CheckNotNull(ExecCommand, L"ExecCommand");
  CheckNotNull(MonitorCommand, L"MonitorCommand");
  CheckNotNull(Utility, L"Utility");
  FCommandLine = std::move(CommandLine);
  FSettings = std::move(Settings);
  FExecCommand = std::move(ExecCommand);
  FMonitorCommand = std::move(MonitorCommand);
  FUtility = std::move(Utility);
  ApplyStyle(FSettings->GetDarkModeEnabled());

  if (!ExecId().empty())
    RunExecCommand();
  else if (std::get<bool>(FCommandLine->GetParameter(L"monitor")))
    return;
  else if (std::get<bool>(FCommandLine->GetParameter(L"config")))
    actOpenConfigWindowExecute();
}

std::wstring TMainForm::ExecId() { return std::get<std::wstring>(FCommandLine->GetParameter(L"exec")); }

void TMainForm::RunExecCommand() {
  try {
    FExecCommand->Run();
  } catch (const EConfigFileNotFound& e) {
    HandleConfigNotFound(e);
  } catch (const EConfigFileNotLoaded& e) {
    // Loaded again by the editor, the file would only bring the same message a second time.
    HandleConfigError(e, false);
  } catch (const EConfigFileError& e) {
    HandleConfigError(e, true);
  }
}

void TMainForm::HandleConfigNotFound(const EConfigFileNotFound& E) {
  TOriginatingShortcutFinder finder;
  if (finder.IsRunByShortcut()) {
    const std::wstring shortcut = finder.GetShortcutFileName();
    if (FUtility->MessageBoxS(Handle(), ShortcutDeleteQuestion(E.Message()), Application().Title(),
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDYES &&
        !FUtility->ShellDeleteFile(Handle(), shortcut, true, false, true))
      FUtility->MessageBoxS(nullptr, Tr(L"Error removing shortcut file"), L"Quorvel", MB_OK | MB_ICONERROR);
  } else {
    FUtility->MessageBoxS(nullptr, Format(Tr(L"Configuration \"%s\" not found. Exiting Quorvel."), {ExecId()}),
                          L"Quorvel", MB_OK | MB_ICONWARNING);
  }
  Application().Terminate();
}

void TMainForm::HandleConfigError(const EConfigFileError& E, bool LoadInEditor) {
  if (FUtility->MessageBoxS(Handle(), ConfigErrorQuestion(E.Message(), E.FErrorList), Application().Title(),
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDYES) {
    actOpenConfigWindowExecute();
    if (LoadInEditor) FAppConfigForm->LoadConfigurationFromFile(FSettings->GetConfigDirectory(ExecId() + L".yaml"));
  } else {
    Application().Terminate();
  }
}

void TMainForm::OnChangeIconEvent(const std::shared_ptr<IChangeIconEvent>& AEvent) {
  const int index = AEvent->GetIconIndex();
  if (index < 0 || index >= static_cast<int>(std::size(FImages))) return;
  FIconIndex = index;
  NotifyIcon(NIM_MODIFY, NIF_ICON);
}

void TMainForm::OnDisplayBalloon(const std::shared_ptr<IDisplayBalloonEvent>& AEvent) {
  if (!FSettings || FSettings->GetTrayMessageDisabled()) return;
  const auto text = BalloonText(AEvent->GetMessageIndex(), FExecCommand->GetExeFileFromConfig());
  if (!text) return;
  FBalloonShown = *text;
  CopyText(FIconData.szInfo, std::size(FIconData.szInfo), *text);
  FIconData.szInfoTitle[0] = L'\0';
  FIconData.uTimeout = 1500;
  FIconData.dwInfoFlags = NIIF_NONE;
  NotifyIcon(NIM_MODIFY, NIF_INFO);
}

void TMainForm::WMDeviceChange(WPARAM wParam, LPARAM lParam) {
  const auto* record = reinterpret_cast<const TDevBroadcastVolume*>(lParam);
  if (!FMonitorCommand || !IsVolumeArrival(wParam, record)) return;
  const wchar_t letter = DriveLetterFromUnitMask(*record);
  if (std::find(FArrivedDrives.begin(), FArrivedDrives.end(), letter) != FArrivedDrives.end()) return;
  FArrivedDrives.push_back(letter);
  ::PostMessageW(Handle(), WM_RUNARRIVEDDRIVES, 0, 0);
}

void TMainForm::RunArrivedDriveBatches() {
  // One batch at a time, in the order the drives came: the end of the running one (or a
  // drive's dialogs, which dispatch messages) brings the next here.
  while (!FRunningDriveBatch && !FArrivedDrives.empty() && !Application().Terminated()) {
    const wchar_t letter = FArrivedDrives.front();
    FArrivedDrives.pop_front();
    FRunningDriveBatch = true;
    try {
      FMonitorCommand->Run(letter, [this] {
        FRunningDriveBatch = false;
        ::PostMessageW(Handle(), WM_RUNARRIVEDDRIVES, 0, 0);
      });
    } catch (...) {
      // A failing drive is reported and does not keep the next from its batch.
      FRunningDriveBatch = false;
      Application().HandleException(std::current_exception());
    }
  }
}

void TMainForm::TrayMenuPopup() {
  const std::wstring exec = FCommandLine ? ExecId() : std::wstring();
  FStatusCaption = StatusText(exec, exec.empty() ? 0 : FExecCommand->GetSecondsRunning(), FStatusCaption);
}

TUniqueMenu TMainForm::BuildTrayMenu() {
  TrayMenuPopup();
  TUniqueMenu menu(::CreatePopupMenu());
  if (!menu) RaiseLastOSError(L"CreatePopupMenu");
  ::AppendMenuW(menu.Get(), MF_STRING, mnuStatus, FStatusCaption.c_str());
  ::AppendMenuW(menu.Get(), MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu.Get(), MF_STRING, actOpenConfigWindow, Tr(L"Open configuration").c_str());
  ::AppendMenuW(menu.Get(), MF_STRING, actOpenSettingsWindow, Tr(L"Default settings").c_str());
  ::AppendMenuW(menu.Get(), MF_STRING, actCloseApp, Tr(L"Exit").c_str());
  MENUITEMINFOW exitImage{};
  exitImage.cbSize = sizeof exitImage;
  exitImage.fMask = MIIM_BITMAP;
  exitImage.hbmpItem = HBMMENU_POPUP_CLOSE;  // the system's own picture: nothing to free
  ::SetMenuItemInfoW(menu.Get(), actCloseApp, FALSE, &exitImage);
  return menu;
}

void TMainForm::ShowTrayMenu() {
  const TUniqueMenu menu = BuildTrayMenu();
  POINT at;
  ::GetCursorPos(&at);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  ::SetForegroundWindow(Handle());
  ::TrackPopupMenu(menu.Get(), TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, Handle(), nullptr);
  ::PostMessageW(Handle(), WM_NULL, 0, 0);
}

bool TMainForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message == FTaskbarCreated && FTaskbarCreated) {
    NotifyIcon(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    result = 0;
    return true;
  }
  switch (message) {
    case WM_TRAYICON:
      // Version 4 reports a right-click as WM_RBUTTONUP and then WM_CONTEXTMENU (which also comes
      // from the keyboard); older shells send only the mouse message. One menu per click.
      if (LOWORD(lParam) == (FVersion4 ? WM_CONTEXTMENU : WM_RBUTTONUP)) ShowTrayMenu();
      result = 0;
      return true;
    case WM_DEVICECHANGE:
      WMDeviceChange(wParam, lParam);
      result = TRUE;
      return true;
    case WM_RUNARRIVEDDRIVES:
      RunArrivedDriveBatches();
      result = 0;
      return true;
  }
  return false;
}

void TMainForm::OnCommand(int id, int) {
  switch (id) {
    case actCloseApp: actCloseAppExecute(); break;
    case actOpenConfigWindow: actOpenConfigWindowExecute(); break;
    case actOpenSettingsWindow: actOpenSettingsWindowExecute(); break;
  }
}

void TMainForm::actCloseAppExecute() {
  // As at the end of a run: the editor's unsaved edits are asked about, and kept, they keep
  // the program.
  Application().TerminateWhenAllowed();
}

void TMainForm::actOpenConfigWindowExecute() {
  if (!FAppConfigForm) FAppConfigForm = FContainer.Resolve<TAppConfigForm>();
  // Minimised or behind other windows, it comes back where the user can see it.
  FAppConfigForm->BringToFront();
}

void TMainForm::actOpenSettingsWindowExecute() {
  if (!FSettingsForm) FSettingsForm = FContainer.Resolve<TSettingsForm>();
  FSettingsForm->BringToFront();
}

std::shared_ptr<TMainForm> CreateMainForm(TContainer& container) {
  auto form = std::make_shared<TMainForm>(container);
  Application().AddForm(form);
  form->Inject(container.Resolve<ICommandLine>(), container.Resolve<ISettings>(), container.Resolve<IExecCommand>(),
               container.Resolve<IMonitorCommand>(), container.Resolve<IUtility>());
  return form;
}
