#include "Dirrow.NotificationFrame.h"

#include <commctrl.h>

#include <algorithm>

#include "Container.h"
#include "Dirrow.LogForm.h"
#include "FileIO.h"
#include "Format.h"
#include "GnuGetText.Windows.h"
#include "GnuGetText.h"
#include "PathRules.h"
#include "Quorvel.AppConfig.h"
#include "Quorvel.Database.h"
#include "Quorvel.Logger.h"

namespace Dirrow {

namespace {

constexpr DWORD ButtonStyle = WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE;
// Posted to the tile by its read of the log when the read has ended.
constexpr UINT WM_TILE_LOG_READ = WM_APP + 1;

// An action's button, its picture above the caption.
TControlLayout ActionButton(int id, const wchar_t* caption, TGlyph glyph, int left, int top, int width, int height) {
  TControlLayout button{id, L"BUTTON", caption, left, top, width, height, ButtonStyle};
  button.Glyph = glyph;
  button.GlyphAbove = true;
  return button;
}

std::vector<TControlLayout> Layout() {
  using F = TNotificationFrame;
  TControlLayout name{F::lblConfigName, L"STATIC", L"ConfigurationName", 56, 24, 182, 26, SS_CENTER};
  name.FontPixels = 16;
  TControlLayout last{F::lblLastExecution, L"STATIC", L"", 18, 80, 207, 14, SS_RIGHT};
  last.Bold = true;
  return {
      {F::imgIcon, L"STATIC", L"", 18, 18, 32, 32, SS_ICON | SS_CENTERIMAGE},
      name,
      AutoSizeLabel(F::Label2, L"Last Execution:", 16, 64),
      last,
      AutoSizeLabel(F::Label3, L"Status:", 16, 99),
      // Right edge at 225 as the bar's; wider to the left than the 37 pixels the bold "ERROR"
      // (about 45) and "FEHLER" (about 51) would not fit into.
      {F::lblStatus, L"STATIC", L"", 150, 100, 75, 14, SS_RIGHT | SS_NOTIFY},
      // As large as the longer language's captions need, with a margin a side: two lines below
      // the picture, or one ("Jetzt ausführen") that a narrower button would not break but fill.
      ActionButton(F::btnExecuteNow, L"Execute now", TGlyph::Run, 15, 155, 108, 52),
      ActionButton(F::BitBtn1, L"Skip execution", TGlyph::Skip, 129, 155, 108, 52),
      ActionButton(F::BitBtn2, L"Display Log", TGlyph::TextFile, 15, 213, 108, 52),
      ActionButton(F::BitBtn3, L"Edit config", TGlyph::Edit, 129, 213, 108, 52),
      ActionButton(F::BitBtn4, L"Delete config", TGlyph::Delete, 15, 271, 108, 52),
  };
}

}  // namespace

std::wstring ReadConfigurationFile(const std::wstring& Name, TConfigFileDTO& File) {
  // Read here rather than by the configuration's own load, which would show a message box for
  // every read of a broken file: the overview tells about such a file once (TBrokenFileNotices).
  try {
    File = *GlobalContainer().Resolve<IConfigFileReader>()->LoadFromFile(Name);
  } catch (const EConfigFileNotFound& error) {
    // A file ".yaml" is there, but its empty name can be neither run nor logged.
    if (Name.empty() || !IsFileNamePart(Name))
      return Format(Tr(L"The configuration name \"%s\" cannot be used as a file name"), {Name});
    return error.Message();
  } catch (const EConfigFileUnreadable& error) {
    return error.Message();
  }
  return L"";
}

void FillConfiguration(IApplicationConfig& Configuration, const TConfigFileDTO& File) {
  // The notifier never runs the program, so `allow_unsafe` does not matter.
  Configuration.SetIdentifier(File.id);
  Configuration.SetExeFile(File.exeFile);
  Configuration.SetExePath(File.exePath);
  Configuration.SetParameters(File.arguments);
  Configuration.SetIconFile(File.icon_file);
  Configuration.SetIconIndex(File.icon_index);
  Configuration.SetScriptLines(File.script);
  Configuration.SetScriptPath(File.script_path);
  Configuration.SetScriptDelay(File.post_exit_delay);
  Configuration.SetExitMonitorMethod(File.monitor_method);
  Configuration.SetReportDays(File.report_days);
  Configuration.SetReportEnabled(File.report_enabled);
}

std::wstring LoadConfigurationFile(IApplicationConfig& Configuration, const std::wstring& Name) {
  TConfigFileDTO file;
  std::wstring reason = ReadConfigurationFile(Name, file);
  if (reason.empty()) FillConfiguration(Configuration, file);
  return reason;
}

void TTileActions::RunEnded(const IApplicationConfig* Run) {
  const auto kept = std::find_if(FRuns.begin(), FRuns.end(), [Run](const auto& run) { return run.get() == Run; });
  if (kept == FRuns.end()) return;
  FRuns.erase(kept);
  EndedWhenIdle();
}

TConfigFacts ReadConfigFacts(IApplicationConfig& Configuration, const std::wstring& FileName, TDateTime LastRun) {
  TConfigFacts facts;
  facts.ReportEnabled = Configuration.GetReportEnabled();
  facts.ReportDays = Configuration.GetReportDays();
  facts.IdentifierMatchesFileName = Configuration.GetIdentifier() == FileName;
  facts.ExeFileExists = FileExists(Configuration.GetExeFile());
  const std::wstring exePath = Configuration.GetExePath();
  facts.ExePathEmpty = exePath.empty();
  facts.ExePathExists = !exePath.empty() && DirectoryExists(exePath);
  const std::wstring scriptPath = Configuration.GetScriptPath();
  facts.ScriptPathExists = !scriptPath.empty() && DirectoryExists(scriptPath);
  facts.LastRun = LastRun;
  return facts;
}

TNotificationFrame::TNotificationFrame(HWND parent, TTileActions& actions) : FActions(actions) {
  // Hidden until its owner has put it in its place: shown where it is made, it would cover another
  // tile and have it drawn again once it moves on.
  CreateHandle(L"Dirrow.NotificationFrame", WS_EX_CONTROLPARENT, WS_CHILD | WS_CLIPSIBLINGS, L"", 0, 0, 0, 0, parent);
  FSettings = GlobalContainer().Resolve<ISettings>();
  FTrysilDatabase = GlobalContainer().Resolve<ITrysilDatabase>();
  ::SetWindowPos(Handle(), nullptr, 0, 0, Scale(FrameWidth), Scale(FrameHeight), SWP_NOZORDER | SWP_NOACTIVATE);
  CreateLayout(Layout(), L"Roboto Lt", 12);
  // Only the fixed texts: the configuration's name is set afterwards and stays as it is.
  TranslateComponent(Handle(), Tr);
  // The status hint lists the missing parts; it changes with every load.
  FToolTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr, nullptr, nullptr);
  if (!FToolTip) RaiseLastOSError(L"CreateWindowExW");
  ::SendMessageW(FToolTip, TTM_SETMAXTIPWIDTH, 0, Scale(400));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(Control(lblStatus));
  tool.lpszText = const_cast<wchar_t*>(L"");
  ::SendMessageW(FToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(Control(lblStatus), WM_GETFONT, 0, 0)), sizeof font, &font);
  font.lfWeight = FW_BOLD;
  FBoldFont.Reset(::CreateFontIndirectW(&font));
}

void TNotificationFrame::LoadConfiguration(const std::wstring& ConfigName) {
  if (ConfigName != FConfigFileName) FLastRun = 0;
  LoadFile(ConfigName);
  ShowLastRun();
  ReadLog();
}

void TNotificationFrame::LoadConfiguration(const std::wstring& ConfigName, const TLogSummary& Log) {
  LoadFile(ConfigName);
  ShowLog(Log);
}

void TNotificationFrame::Refill(const std::wstring& ConfigName, const TLogSummary& Log, bool ReadFile) {
  // As for a new tile: whether the history has rows comes from this read of the log.
  FCheckedForLogEntries = false;
  if (ReadFile || ConfigName != FConfigFileName) LoadFile(ConfigName);
  ShowLog(Log);
}

void TNotificationFrame::LoadFile(const std::wstring& ConfigName) {
  ShowText(lblConfigName, ConfigName);
  FConfiguration = GlobalContainer().Resolve<IApplicationConfig>();
  // A file that cannot be read leaves empty values; the status hint says why.
  FConfigFile = {};
  FLoadError = ReadConfigurationFile(ConfigName, FConfigFile);
  if (FLoadError.empty()) FillConfiguration(*FConfiguration, FConfigFile);
  FConfigFileName = ConfigName;
  ShowConfigIcon();
  // A skip is logged under the name, and the log takes no row without one (a file ".yaml").
  ::EnableWindow(Control(BitBtn1), !ConfigName.empty());
}

void TNotificationFrame::ShowLog(const TLogSummary& Log) {
  // The file's name, not the loaded identifier: that is what the runs are logged under.
  FLastRun = Log.Find(FConfigFileName).LastRun;
  ShowLastRun();
  if (!FCheckedForLogEntries) SetDisplayLogEnabled(Log.Find(FConfiguration->GetIdentifier()).HasRows);
}

void TNotificationFrame::ShowLastRun() {
  ShowText(lblLastExecution, FormatTimeSince(FLastRun, LocalNow()));
  UpdateStatus();
  CheckConfiguration();
  actExecuteNowUpdate();
}

void TNotificationFrame::ReadLog() {
  const std::wstring file = FSettings->GetLogDirectory(L"log.db3");
  const std::vector<std::wstring> names{FConfigFileName, FConfiguration->GetIdentifier()};
  // A read started earlier is cancelled and joined here: it ends within its piece of the log.
  FLogRead = std::make_unique<TLogSummaryRead>(
      Handle(), WM_TILE_LOG_READ, [file, names](HANDLE cancel) { return TLogSummary::ReadFile(file, names, cancel); },
      TWorkerThread::UnboundedStop);
}

void TNotificationFrame::LogRead() {
  if (!FLogRead || !FLogRead->Done()) return;
  const TLogSummary log = std::exchange(FLogRead, nullptr)->Take();
  // A skip made just now may not be in the file yet (another program holds it): the later of
  // the two is the last run.
  FLastRun = std::max(FLastRun, log.Find(FConfigFileName).LastRun);
  ShowLastRun();
  if (!FCheckedForLogEntries) SetDisplayLogEnabled(log.Find(FConfiguration->GetIdentifier()).HasRows);
}

bool TNotificationFrame::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message != WM_TILE_LOG_READ) return false;
  LogRead();
  result = 0;
  return true;
}

void TNotificationFrame::ShowText(int id, const std::wstring& text) {
  // Setting a text draws the control again, even the same text.
  if (ControlText(id) != text) SetControlText(id, text);
}

void TNotificationFrame::ShowConfigIcon() {
  TUniqueIcon icon = FConfiguration->GetIcon(Metric(SM_CXICON));
  // The file is read again at every Reload: the same picture stays as it is drawn.
  if (const auto pixels = IconPixels(icon.Get()); !pixels.empty() && pixels == IconPixels(FIcon.Get())) return;
  ::SendMessageW(Control(imgIcon), STM_SETICON, reinterpret_cast<WPARAM>(icon.Get()), 0);
  // The control shows the new icon now; the old one may go.
  FIcon = std::move(icon);
}

void TNotificationFrame::UpdateStatus() {
  FFacts = ReadConfigFacts(*FConfiguration, FConfigFileName, FLastRun);
  FFacts.LoadError = FLoadError;
  const TTileStatus status = StatusOf(FFacts, LocalNow());
  if (status.Colour == FStatus.Colour && status.Position == FStatus.Position) return;
  FStatus = status;
  // The outline, the bar and the name's colour.
  ::InvalidateRect(Handle(), nullptr, TRUE);
}

void TNotificationFrame::CheckConfiguration() {
  const std::wstring problems = ProblemText(FFacts);
  FStatusError = !problems.empty();
  ShowText(lblStatus, FStatusError ? Tr(L"ERROR") : Tr(L"OK"));
  const HFONT normal = reinterpret_cast<HFONT>(::SendMessageW(Control(Label3), WM_GETFONT, 0, 0));
  const HFONT font = FStatusError ? FBoldFont.Get() : normal;
  if (reinterpret_cast<HFONT>(::SendMessageW(Control(lblStatus), WM_GETFONT, 0, 0)) != font)
    ::SendMessageW(Control(lblStatus), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SetStatusHint(problems);
}

void TNotificationFrame::SetStatusHint(const std::wstring& text) {
  std::wstring hint = text;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(Control(lblStatus));
  tool.lpszText = hint.data();
  ::SendMessageW(FToolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  ::SendMessageW(FToolTip, TTM_ACTIVATE, hint.empty() ? FALSE : TRUE, 0);
}

void TNotificationFrame::actExecuteNowUpdate() { ::EnableWindow(Control(btnExecuteNow), !FStatusError); }

void TNotificationFrame::actDisplayLogUpdate() {
  if (FCheckedForLogEntries) return;
  SetDisplayLogEnabled(FTrysilDatabase &&
                       FTrysilDatabase->getContext()->CountByIdentifier(FConfiguration->GetIdentifier()) > 0);
}

void TNotificationFrame::SetDisplayLogEnabled(bool LogHasRows) {
  ::EnableWindow(Control(BitBtn2), FSettings->GetLogEnabled() && FTrysilDatabase && LogHasRows);
  FCheckedForLogEntries = true;
}

void TNotificationFrame::OnCommand(int id, int notifyCode) {
  if (notifyCode != BN_CLICKED) return;
  const TTileActions::TScope action(FActions);
  switch (id) {
    case btnExecuteNow: actExecuteNowExecute(); break;
    case BitBtn1: actSkipExecutionExecute(); break;
    case BitBtn2: actDisplayLogExecute(); break;
    case BitBtn3: actEditConfigExecute(); break;
    case BitBtn4: actDeleteConfigExecute(); break;
  }
}

void TNotificationFrame::actExecuteNowExecute() {
  // A run of its own, also while another one goes on: its configuration (and with it its logger)
  // is fresh, and the tile actions own it until it has ended, so that neither a skip that
  // reloads this tile nor a second press drops it.
  const auto run = GlobalContainer().Resolve<IApplicationConfig>();
  FillConfiguration(*run, FConfigFile);
  FActions.KeepRun(run);
  const auto ended = [&actions = FActions, key = run.get(),
                      tile = std::weak_ptr<TNotificationFrame*>(FLifetime)](uint32_t code) {
    actions.RunEnded(key);
    if (const auto frame = tile.lock()) (*frame)->ScriptEnded(code);
  };
  try {
    if (!run->ExecuteScriptManually(Tr(L"Batch started manually by Dirrow"), ended)) FActions.RunEnded(run.get());
  } catch (...) {
    FActions.RunEnded(run.get());
    throw;
  }
  // Its rows are in the log or on their way: the logger's writer does not hold up the window for
  // them, so they are not counted; the history may show the run while it goes on.
  SetDisplayLogEnabled(true);
}

void TNotificationFrame::ScriptEnded(uint32_t code) {
  SetDisplayLogEnabled(true);
  if (code != 0) return;
  const TDateTime now = LocalNow();
  SetControlText(lblLastExecution, FormatTimeSince(now, now));
}

void TNotificationFrame::actSkipExecutionExecute() {
  const std::wstring name = ControlText(lblConfigName);
  // Written as a run's rows are, by a writer off the window's thread: another program's lock
  // holds up neither the window nor the row, which is kept until the file can take it.
  TConfigDatabaseLogger(FTrysilDatabase, FSettings, GlobalContainer().Resolve<IUtility>())
      .LogSkipped(name, Tr(L"Skipped by user"));
  // The skip is the last run now, shown at once; the log is read meanwhile.
  FLastRun = LocalNow();
  LoadConfiguration(name);
}

void TNotificationFrame::actDisplayLogExecute() {
  TLogForm form;
  form.SetApplicationId(FConfiguration->GetIdentifier());
  FHistory = &form;
  const struct TShown {
    TLogForm*& History;
    ~TShown() { History = nullptr; }
  } shown{FHistory};
  form.ShowModal();
}

void TNotificationFrame::CloseHistory() {
  if (!FHistory) return;
  // Its work ends before the window goes: hiding a window can take Wine a while.
  FHistory->EndWork();
  FHistory->Hide();
}

void TNotificationFrame::actEditConfigExecute() {
  std::wstring editor = FSettings->GetEditorExe();
  if (!FileExists(editor)) editor = FSettings->GetDefaultEditor();
  const std::wstring file = FSettings->GetConfigDirectory(ControlText(lblConfigName) + L".yaml");
  // The utility reports an editor that cannot be started, as the launcher's own editor start does.
  GlobalContainer().Resolve<IUtility>()->LaunchEditor(editor, FSettings->GetConfigDirectory(), L"\"" + file + L"\"");
}

void TNotificationFrame::actDeleteConfigExecute() {
  const std::wstring name = ControlText(lblConfigName);
  const std::wstring text =
      Format(Tr(L"Warning! This will delete the configuration file for %s on disk."), {name}) + L"\r\n" +
      Tr(L"You have to manually remove the Quorvel icons from your desktop.") + L"\r\n" +
      Tr(L"This action cannot be undone, but you can later create a new configuration under the same name.") + L"\r\n" +
      Tr(L"Do you want to proceed and delete your configuration?");
  const HWND mainWindow = ::GetAncestor(Handle(), GA_ROOT);
  const int answer =
      GlobalContainer().Resolve<IUtility>()->MessageBoxS(mainWindow, text, Tr(L"Confirm"), MB_YESNO | MB_ICONWARNING);
  if (answer != IDYES) return;
  const std::wstring file = FSettings->GetConfigDirectory(name + L".yaml");
  if (!FileExists(file) || !::DeleteFileW(file.c_str())) return;
  ::PostMessageW(mainWindow, WM_REMOVE_FRAME, 0, reinterpret_cast<LPARAM>(this));
}

void TNotificationFrame::OnPaint(HDC dc) {
  RECT client;
  ::GetClientRect(Handle(), &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  const TUniquePen pen(::CreatePen(PS_SOLID, Scale(2), static_cast<COLORREF>(FStatus.Colour)));
  const TUniqueBrush hatch(::CreateHatchBrush(HS_BDIAGONAL, ::GetSysColor(COLOR_BTNSHADOW)));
  {
    const TSelectedObject outline(dc, pen.Get());
    const TSelectedObject fill(dc, hatch.Get());
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    const int padding = Scale(3);
    ::RoundRect(dc, padding, padding, client.right - padding, client.bottom - padding, Scale(16), Scale(16));
  }
  // The bar is drawn here: a themed progress control ignores the colour that carries the status.
  RECT bar{Scale(16), Scale(120), Scale(16 + 209), Scale(120 + 17)};
  ::FillRect(dc, &bar, ::GetSysColorBrush(COLOR_WINDOW));
  ::FrameRect(dc, &bar, ::GetSysColorBrush(COLOR_BTNSHADOW));
  RECT filled{bar.left + 1, bar.top + 1, bar.left + 1 + (bar.right - bar.left - 2) * FStatus.Position / 100,
              bar.bottom - 1};
  const TUniqueBrush colour(::CreateSolidBrush(static_cast<COLORREF>(FStatus.Colour)));
  ::FillRect(dc, &filled, colour.Get());
}

void TNotificationFrame::OnControlColour(HDC dc, int id) {
  if (id == lblConfigName) ::SetTextColor(dc, static_cast<COLORREF>(FStatus.Colour));
  if (id == lblStatus)
    ::SetTextColor(dc, static_cast<COLORREF>(FStatusError ? TStatusColour::Red : TStatusColour::Green));
}

}  // namespace Dirrow
