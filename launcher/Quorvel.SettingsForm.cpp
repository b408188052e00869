/*
 * Builds the settings window from a fixed table of control layouts, spread over four tab pages
 * with three buttons below them, and moves values between its controls and the settings object.
 * Inject stores the services and calls actLoadExecute, which fills every control. Save checks the
 * delay, writes each value back and hides the window. Cancel reloads and hides, and Reset only
 * reloads. OnCommand ignores everything until Inject has stored the settings, so commands that
 * arrive while the window is being created do nothing. The editor's icon is redrawn from the shown
 * path whenever that path may have changed.
 */
#include "Quorvel.SettingsForm.h"

#include <commctrl.h>
#include <shellapi.h>

#include "FileDialogService.h"
#include "Format.h"
#include "GnuGetText.Windows.h"
#include "GnuGetText.h"
#include "Quorvel.Icons.h"
#include "Quorvel.TextRules.h"
#include "Quorvel.Validator.h"
#include "Yaml.h"

namespace {

// The button panel takes the bottom 41 pixels, so PanelTop is 516 - 41 = 475 and the buttons sit
// at 475 + 8 = 483.
constexpr int ClientWidth = 612;
constexpr int ClientHeight = 516;
constexpr int PanelTop = ClientHeight - 41;
// Where a page's own coordinates start within the window: inside the page control's frame, below
// its tabs.
constexpr int SheetLeft = 4;
constexpr int SheetTop = 28;

// Tab captions in tab order: tab index i shows the controls placed with OnPage(i + 1), as OnNotify
// maps it.
const wchar_t* const PageNames[] = {L"Standards", L"Logging", L"Editor", L"View"};

constexpr DWORD LabelStyle = SS_LEFT;
constexpr DWORD EditStyle = WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD CheckStyle = WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD ButtonStyle = WS_TABSTOP | BS_PUSHBUTTON;

// A control of a page, placed in the page's coordinates.
TControlLayout OnPage(int page, TControlLayout control) {
  // Example: the logging checkbox given as 28, 12 on page 2 lands at 32, 40 in the window.
  control.Page = page;
  control.Left += SheetLeft;
  control.Top += SheetTop;
  return control;
}

// Bold and Italic return changed copies, so they can wrap a layout inline in the table, also
// inside OnPage.
TControlLayout Bold(TControlLayout control) {
  control.Bold = true;
  return control;
}

TControlLayout Italic(TControlLayout control) {
  control.Italic = true;
  return control;
}

// Coordinates of controls wrapped in OnPage are relative to their page; the buttons and the page
// control use the client area. Controls that need fields beyond the brace initialiser are built
// first as named locals.
std::vector<TControlLayout> Layout() {
  using F = TSettingsForm;
  constexpr DWORD MemoStyle = WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
  // ES_WANTRETURN lets Enter add a line in this memo instead of pressing the default Save button.
  TControlLayout script{F::txtBackupScript, L"EDIT", L"", 28, 168, 561, 201, MemoStyle};
  script.FontFace = L"Courier New";
  script.FontPixels = 16;
  TControlLayout webhookHint = AutoSizeLabel(F::lblWebhookHint, L"this URI is not validated", 32, 224);
  // Drawn in the system colour of the active caption's gradient, which sets it apart from the
  // ordinary labels.
  webhookHint.TextColor = COLOR_GRADIENTACTIVECAPTION;
  // Wide enough for the German caption.
  TControlLayout reset{F::Button3, L"BUTTON", L"Reset", 32, PanelTop + 8, 128, 25, ButtonStyle};
  reset.Hint = L"Discards your changes and loads the previous settings";
  TControlLayout cancel{F::Button2, L"BUTTON", L"Cancel", 336, PanelTop + 8, 121, 25, ButtonStyle};
  cancel.Hint = L"Closes this form and discards the settings";
  // The only default push button; FormCreate also passes it to EnableDialogKeys.
  TControlLayout save{F::Button1, L"BUTTON", L"Save", 472, PanelTop + 8, 121, 25, WS_TABSTOP | BS_DEFPUSHBUTTON};
  save.Hint = L"Close this form and save the new settings";
  // SS_CENTERIMAGE centres the icon that actLoadEditorIconExecute sets in the 48-pixel square.
  TControlLayout icon{F::IconImage, L"STATIC", L"", 8, 56, 48, 48, SS_ICON | SS_CENTERIMAGE | SS_NOTIFY};
  icon.Hint = L"Doubleclick to select a new icon";
  TControlLayout delay{F::txtPostExitSeconds, L"EDIT", L"", 332, 77, 49, 29, EditStyle};
  delay.After = F::lblPostExitSeconds;
  // Below the editor label, which takes two lines in German.
  TControlLayout selectEditor{F::btnLocateExecutable, L"BUTTON", L"", 568, 66, 25, 27, ButtonStyle};
  selectEditor.Glyph = TGlyph::Browse;
  return {
      OnPage(1, {F::lblStandards, L"STATIC",
                 L"In this window, you can define default settings for new applications. These settings do not "
                 L"affect any applications that have already been configured.",
                 8, 8, 588, 64, LabelStyle}),
      OnPage(1, Bold(AutoSizeLabel(F::lblPostExitSeconds, L"Post-exit delay in seconds:", 28, 80))),
      OnPage(1, delay),
      OnPage(1, Italic({F::lblDeactivate, L"STATIC", L"To deactivate this function, please enter the value 0.", 28, 107,
                        561, 31, LabelStyle})),
      OnPage(1, Bold(AutoSizeLabel(F::lblBackupScript, L"Standard backup script:", 28, 136))),
      OnPage(1, script),
      OnPage(1, Italic({F::lblBackupScriptHint, L"STATIC",
                        L"This backup script is used as a template for new applications. Customize it if you are "
                        L"not using Kopia Backup as your backup software.",
                        28, 369, 561, 67, LabelStyle})),
      OnPage(2, Bold({F::cbEnableLog, L"BUTTON", L"Activate logging", 28, 12, 561, 25, CheckStyle})),
      OnPage(2, Bold({F::cbDisableTrayBalloons, L"BUTTON", L"Deactivate notifications in the tray", 28, 43, 561, 25,
                      CheckStyle})),
      // Wide enough for the caption on one line in either language: a caption broken into lines
      // is drawn a pixel narrower by some systems and then breaks once more, cut at the bottom.
      OnPage(2, {F::btnOpenLogDirectory, L"BUTTON", L"Open the log directory in Windows Explorer", 36, 88, 470, 57,
                 ButtonStyle | BS_MULTILINE}),
      OnPage(2, AutoSizeLabel(F::lblWebhook, L"Webhook URL (clear to disable Webhooks)", 32, 168)),
      OnPage(2, {F::txtWebhook, L"EDIT", L"", 32, 195, 545, 29, EditStyle}),
      OnPage(2, webhookHint),
      OnPage(3, {F::lblEditor, L"STATIC", L"The following editor is used when editing configuration files:", 8, 8, 588,
                 42, LabelStyle}),
      OnPage(3, icon),
      OnPage(3, {F::txtEditor, L"EDIT", L"", 62, 64, 507, 29, EditStyle}),
      OnPage(3, selectEditor),
      OnPage(4,
             Bold({F::cbDarkModeEnabled, L"BUTTON", L"Enable Dark Mode (needs restart)", 28, 12, 561, 25, CheckStyle})),
      OnPage(4,
             Bold({F::cbShowBatchMinimized, L"BUTTON", L"Show Batch window minimized", 28, 44, 561, 25, CheckStyle})),
      reset,
      cancel,
      save,
      // Last, so that it lies below the pages' controls.
      {F::PageControl1, WC_TABCONTROLW, L"", 0, 0, ClientWidth, PanelTop, WS_TABSTOP | WS_CLIPSIBLINGS},
  };
}

// Keeps a window disabled while a dialog of its own runs, so that it cannot start a second one.
class TDisabledWhile {
public:
  explicit TDisabledWhile(HWND window) : FWindow(window) { ::EnableWindow(FWindow, FALSE); }
  // Not copyable: a copy's destructor would enable the window a second time, possibly while the
  // original scope is still open.
  TDisabledWhile(const TDisabledWhile&) = delete;
  TDisabledWhile& operator=(const TDisabledWhile&) = delete;
  // Enabling again in the destructor also covers a dialog call that throws.
  ~TDisabledWhile() { ::EnableWindow(FWindow, TRUE); }

private:
  HWND FWindow;
};

// True only for an existing file; a directory, or a path whose attributes cannot be read, counts
// as missing.
bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// The window is created with zero size; FormCreate then sets its 612 by 516 client size and adds
// the controls.
TSettingsForm::TSettingsForm() {
  CreateHandle(L"Quorvel.SettingsForm", WS_EX_DLGMODALFRAME, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
               L"Settings", 0, 0, 0, 0, nullptr);
  FormCreate();
}

void TSettingsForm::FormCreate() {
  SetClientSizeCentred(ClientWidth, ClientHeight);
  CreateLayout(Layout(), L"Segoe UI", 16);
  const HWND pages = Control(PageControl1);
  // One tab per name, translated. The tab control copies the text during TCM_INSERTITEMW, so the
  // local string may go at the end of each pass.
  for (int index = 0; index < static_cast<int>(std::size(PageNames)); ++index) {
    std::wstring name = Tr(PageNames[index]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = name.data();
    ::SendMessageW(pages, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  EnableDialogKeys(Button1);
  TranslateComponent(Handle(), Tr);
}

// Both services must be present; CheckNotNull checks each one before anything is stored.
void TSettingsForm::Inject(std::shared_ptr<ISettings> Settings, std::shared_ptr<IUtility> Utility) {
  CheckNotNull(Settings, L"Settings");
  CheckNotNull(Utility, L"Utility");
  FSettings = std::move(Settings);
  FUtility = std::move(Utility);
  // The style follows the stored dark-mode setting once, here; toggling the checkbox later does
  // not restyle this window.
  ApplyStyle(FSettings->GetDarkModeEnabled());
  // Runs only after FSettings is set: actLoadExecute reads it, and OnCommand waits for it.
  actLoadExecute();
}

// Copies each setting into its control. Inject, Reset and Cancel all use it, so each of them
// discards unsaved edits; a stored delay of 30 shows as "30".
void TSettingsForm::actLoadExecute() {
  SetControlText(txtPostExitSeconds, std::to_wstring(FSettings->GetDefaultPostExitDelay()));
  SetScriptText(FSettings->GetDefaultBackupScript());
  SetChecked(cbEnableLog, FSettings->GetLogEnabled());
  SetChecked(cbDisableTrayBalloons, FSettings->GetTrayMessageDisabled());
  SetControlText(txtEditor, FSettings->GetEditorExe());
  SetChecked(cbDarkModeEnabled, FSettings->GetDarkModeEnabled());
  SetChecked(cbShowBatchMinimized, FSettings->GetShowBatchMinimized());
  SetControlText(txtWebhook, FSettings->GetWebhook());
  // The icon follows the path shown, also when Reset brings back an earlier one.
  actLoadEditorIconExecute();
}

void TSettingsForm::actSaveAndCloseExecute() {
  // Enter saves without leaving the field, so its check runs here too.
  txtPostExitSecondsExit();
  // Every job without a delay of its own takes this one: a delay the countdown cannot hold is
  // refused as the editor refuses it, and nothing is stored.
  if (const std::wstring error = DelayOutOfRangeMessage(L"default_post_exit_delay", ControlText(txtPostExitSeconds));
      !error.empty()) {
    // Returns with the window still open and the refused text in place, so the user can correct
    // it.
    FUtility->MessageBoxS(Handle(), error, Tr(L"Error!"), 0);
    return;
  }
  // Reached only after the range check returned no message, and the dereference relies on that.
  FSettings->SetDefaultPostExitDelay(*TextToInt32(ControlText(txtPostExitSeconds)));
  FSettings->SetDefaultBackupScript(GetScriptText());
  FSettings->SetLogEnabled(Checked(cbEnableLog));
  FSettings->SetTrayMessageDisabled(Checked(cbDisableTrayBalloons));
  FSettings->SetEditorExe(ControlText(txtEditor));
  FSettings->SetDarkModeEnabled(Checked(cbDarkModeEnabled));
  FSettings->SetShowBatchMinimized(Checked(cbShowBatchMinimized));
  // As typed, unchecked, as its label says: the report copes with any text.
  FSettings->SetWebhook(ControlText(txtWebhook));
  // The settings keep only an editor that exists; show the one they kept.
  SetControlText(txtEditor, FSettings->GetEditorExe());
  // The icon is redrawn for the kept path before hiding, so the next open shows it.
  actLoadEditorIconExecute();
  // Only hides the window: the form stays alive and shows the saved values when it opens again.
  Hide();
}

// Reached by the Cancel button and by IDCANCEL. Reloading before hiding makes the next open show
// the stored values, not the discarded edits.
void TSettingsForm::actCancelExecute() {
  actLoadExecute();
  Hide();
}

// Runs when the field loses focus and at the start of Save. Example: with a stored delay of 30,
// typing "abc" puts "30" back.
void TSettingsForm::txtPostExitSecondsExit() {
  // Only text that is no number goes: a number beyond what the field holds stays for Save to refuse.
  if (!YamlTextToInteger(ControlText(txtPostExitSeconds)))
    SetControlText(txtPostExitSeconds, std::to_wstring(FSettings->GetDefaultPostExitDelay()));
}

// Lines are stored separated by CR alone: each line gets a CR appended, so lines a and b build
// "a\rb\r" before RemoveCRFromEndOfString runs on it.
std::wstring TSettingsForm::GetScriptText() const {
  std::wstring text;
  for (const auto& line : SplitLinesAtBreaks(ControlText(txtBackupScript))) text += line + L"\r";
  return FUtility->RemoveCRFromEndOfString(text);
}

// A multi-line edit control needs CRLF between lines, so the utility splits the stored text and
// the lines are joined with CRLF, none after the last: a and b give "a\r\nb".
void TSettingsForm::SetScriptText(const std::wstring& text) {
  TStrings lines;
  FUtility->StringToTStrings(text, lines);
  std::wstring memo;
  for (size_t index = 0; index < lines.size(); ++index) memo += (index ? L"\r\n" : L"") + lines[index];
  SetControlText(txtBackupScript, memo);
}

void TSettingsForm::actSelectEditorExecute() {
  // Resolved from the global container on each call, not kept.
  const auto dialog = GlobalContainer().Resolve<IFileDialogService>();
  CheckNotNull(dialog, L"FileDialogService");
  bool chosen;
  {
    // The window stays disabled only while SelectFile runs; the scope ends before the result is
    // read.
    const TDisabledWhile disabled(Handle());
    chosen = dialog->SelectFile(
        Format(L"%s|*.exe|%s|*.*", {Tr(L"Executable files"), Tr(L"All files")}), Tr(L"Select editor"), L"",
        {TOpenOption::ofFileMustExist, TOpenOption::ofNoTestFileCreate, TOpenOption::ofEnableSizing});
  }
  if (chosen) {
    const std::wstring file = dialog->GetResult();
    // A chosen path that is not an existing file falls back to the settings' default editor.
    SetControlText(txtEditor, FileExists(file) ? file : FSettings->GetDefaultEditor());
  }
  // Runs also after a cancelled dialog, so the icon matches whatever the field holds now, typed
  // text included.
  actLoadEditorIconExecute();
}

// The typed path counts only when it names an existing file; otherwise the default editor's icon
// is shown.
void TSettingsForm::actLoadEditorIconExecute() {
  const std::wstring typed = ControlText(txtEditor);
  const std::wstring path = FileExists(typed) ? typed : FSettings->GetDefaultEditor();
  // The size comes from the system's large-icon metric, which is why OnDpiChanged calls this
  // again.
  TUniqueIcon icon = TIconExtractor().GetIcon(path, L"", 0, Metric(SM_CXICON));
  ::SendMessageW(Control(IconImage), STM_SETICON, reinterpret_cast<WPARAM>(icon.Get()), 0);
  // Kept in the member after the static shows it, because the application, not the static, owns an
  // icon set with STM_SETICON; the previous one is replaced only after the new one is shown.
  FEditorIcon = std::move(icon);
}

void TSettingsForm::OnDpiChanged() { actLoadEditorIconExecute(); }

// Opens the log folder with the default verb, which opens a folder in Explorer.
void TSettingsForm::btnOpenLogDirectoryClick() {
  ::ShellExecuteW(Handle(), nullptr, FSettings->GetLogDirectory().c_str(), nullptr, nullptr, SW_SHOW);
}

void TSettingsForm::OnCommand(int id, int notifyCode) {
  // Nothing to act on before the services are there.
  if (!FSettings) return;
  switch (id) {
    // Reset reloads the stored values but leaves the window open.
    case Button3: actLoadExecute(); break;
    case Button2:
    case IDCANCEL: actCancelExecute(); break;
    case Button1: actSaveAndCloseExecute(); break;
    case btnOpenLogDirectory: btnOpenLogDirectoryClick(); break;
    case btnLocateExecutable: actSelectEditorExecute(); break;
    // The delay's text is checked when focus leaves the field, not on each keystroke.
    case txtPostExitSeconds:
      if (notifyCode == EN_KILLFOCUS) txtPostExitSecondsExit();
      break;
  }
}

// The tab index plus one is the page number used in OnPage, so tab 0, Standards, shows page 1.
LRESULT TSettingsForm::OnNotify(const NMHDR& header) {
  if (header.idFrom == PageControl1 && header.code == TCN_SELCHANGE)
    SelectPage(static_cast<int>(::SendMessageW(header.hwndFrom, TCM_GETCURSEL, 0, 0)) + 1);
  return 0;
}

// AddForm runs before Inject, so the application object has the form before its controls are
// filled.
std::shared_ptr<TSettingsForm> CreateSettingsForm(TContainer& container) {
  auto form = std::make_shared<TSettingsForm>();
  Application().AddForm(form);
  form->Inject(container.Resolve<ISettings>(), container.Resolve<IUtility>());
  return form;
}
