/*
 * Edits one application configuration in a fixed-size window whose controls come from Layout and
 * are created in FormCreate. Inject must follow construction: until it supplies the settings,
 * utility and dialog services, OnCommand, OnDropFiles and OnClose do nothing of their own.
 * SetEditMode switches between browsing and editing. On entering editing it records the field
 * texts, so MayDiscardEdits can tell whether anything changed. Loading copies an
 * IApplicationConfig from the global container into the controls, saving copies them back, and
 * FIcon owns the icon the picture control shows.
 */
#include "Quorvel.AppConfigForm.h"

#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>

#include "FileIO.h"
#include "Format.h"
#include "GnuGetText.Windows.h"
#include "GnuGetText.h"
#include "PathRules.h"
#include "Quorvel.AppConfigFormText.h"
#include "Quorvel.ShortCut.h"
#include "Quorvel.ShortCutText.h"
#include "Quorvel.TextRules.h"
#include "Quorvel.Validator.h"
#include "TextConv.h"

namespace {

// The designed client area in pixels; FormCreate centres a window of this size and then moves it
// to the top-left corner.
constexpr int ClientWidth = 579;
constexpr int ClientHeight = 617;
// Size of the buffer handed to PickIconDlg; an icon file name of this length or longer is not
// passed to the picker.
constexpr int IconPathLength = MAX_PATH;
// Key under which the settings save and restore the window's place and state.
const wchar_t* const PositionId = L"Quorvel.AppConfigForm";
// Combo items in this order; each is added translated, so the exact-match search in
// MonitorMethodIndex compares against the translated text, and index 1 is the one actNewExecute
// selects.
const wchar_t* const MonitorMethodTexts[] = {L"by process Id", L"by process name", L"by process path"};

// Where the fields start: room for the longer language's labels. The buttons' widths too are
// made for the longer of the captions.
constexpr int FieldLeft = 192;
// With FieldLeft 192 the fields are 553 - 192 = 361 pixels wide.
constexpr int FieldRight = 553;
constexpr int FieldWidth = FieldRight - FieldLeft;
// The monitor method ends with the fields above it, right of its label in either language.
constexpr int MonitorMethodLeft = 372;
// Single-line edits reached by Tab that scroll instead of stopping at the edge.
constexpr DWORD EditStyle = WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD ButtonStyle = WS_TABSTOP | BS_PUSHBUTTON;
// Buttons the Tab key passes over.
constexpr DWORD NoTabButtonStyle = BS_PUSHBUTTON;

// Returns a changed copy, so hinted controls can be written inline in the layout list.
TControlLayout WithHint(TControlLayout control, const wchar_t* hint) {
  control.Hint = hint;
  return control;
}

// Like WithHint, for the button picture.
TControlLayout WithGlyph(TControlLayout control, TGlyph glyph) {
  control.Glyph = glyph;
  return control;
}

// Every control's geometry in designed pixels; the list order is also the Tab order for the
// controls with WS_TABSTOP.
std::vector<TControlLayout> Layout() {
  using F = TAppConfigForm;
  // The identifier spans the form's width (16 to 553) with centred, larger text.
  TControlLayout identifier{F::eIdentifier, L"EDIT", L"", 16, 54, 537, 34, EditStyle | ES_CENTER};
  identifier.FontPixels = 21;
  // The script memo takes ES_WANTRETURN so Enter starts a new line there instead of reaching the
  // form as a save.
  TControlLayout script{
      F::eScript,
      L"EDIT",
      L"",
      FieldLeft,
      272,
      FieldWidth,
      201,
      WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL};
  // A fixed-pitch face keeps script columns aligned.
  script.FontFace = L"Courier New";
  script.FontPixels = 16;
  // SS_NOTIFY makes the picture send STN_DBLCLK, which OnCommand turns into IconImageDblClick.
  TControlLayout icon{F::IconImage, L"STATIC", L"", 94, 216, 48, 48, SS_ICON | SS_CENTERIMAGE | SS_NOTIFY};
  icon.Hint = L"Double-click to select a new symbol";
  // The icon file and index stay disabled: they are outside EditFields, so SetEditMode never
  // enables them, and they change only through the picker, loading or a dropped link.
  constexpr DWORD Locked = ES_AUTOHSCROLL | WS_DISABLED;
  const wchar_t* const locateScript = L"Locate the directory the script is executed.";
  return {
      // The fields first, so that the Tab key visits them in the designed order.
      identifier,
      {F::eExecutable, L"EDIT", L"", FieldLeft, 101, FieldWidth, 27, EditStyle},
      {F::eRootDirectory, L"EDIT", L"", FieldLeft, 142, FieldWidth, 27, EditStyle},
      {F::eParameter, L"EDIT", L"", FieldLeft, 182, FieldWidth, 27, EditStyle},
      script,
      {F::eScriptDirectory, L"EDIT", L"", FieldLeft, 486, FieldWidth, 27, EditStyle},
      {F::eScriptDelay, L"EDIT", L"", FieldLeft, 519, 34, 27, EditStyle},
      {F::eMonitorMethod, L"COMBOBOX", L"", MonitorMethodLeft, 519, FieldRight - MonitorMethodLeft, 120,
       WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN},
      WithGlyph(WithHint({F::btnEditKopiaignore, L"BUTTON", L".kopiaignore", 240, 555, 156, 25, ButtonStyle},
                         L"Edit the .kopiaignore in the script directory. Create empty one if it doesn't exist."),
                TGlyph::TextFile),
      // Cancel shows the picture of New: both leave an empty form.
      WithGlyph(WithHint({F::btnCancel, L"BUTTON", L"Cancel", 240, 586, 156, 25, ButtonStyle},
                         L"Cancel editing and clear form fields"),
                TGlyph::Sheet),
      WithGlyph(WithHint({F::btnSaveConfig, L"BUTTON", L"Save", 404, 586, 163, 25, WS_TABSTOP | BS_DEFPUSHBUTTON},
                         L"Save current application configuration."),
                TGlyph::Save),
      WithGlyph(WithHint({F::btnNewConfig, L"BUTTON", L"New Configuration", 16, 8, 208, 25, NoTabButtonStyle},
                         L"Create a new application configuration."),
                TGlyph::Sheet),
      WithGlyph(WithHint({F::btnOpenConfig, L"BUTTON", L"Open Configuration", 232, 8, 208, 25, NoTabButtonStyle},
                         L"Open existing application configuration."),
                TGlyph::OpenFolder),
      AutoSizeLabel(F::lblExecutable, L"Executable file:", 16, 104),
      WithGlyph(WithHint({F::btnLocateExecutable, L"BUTTON", L"", 552, 101, 25, 27, NoTabButtonStyle},
                         L"Select executable file."),
                TGlyph::Browse),
      AutoSizeLabel(F::lblPath, L"Root directory:", 16, 145),
      WithGlyph(WithHint({F::SpeedButton1, L"BUTTON", L"", 552, 142, 25, 27, NoTabButtonStyle},
                         L"Locate root directory for executable file."),
                TGlyph::Browse),
      AutoSizeLabel(F::lblParameter, L"Parameter:", 16, 185),
      icon,
      {F::eIconFile, L"EDIT", L"", FieldLeft, 226, 513 - FieldLeft, 27, Locked},
      {F::eIconIndex, L"EDIT", L"", 519, 226, 34, 27, Locked},
      AutoSizeLabel(F::lblScript, L"Script:", 16, 273),
      AutoSizeLabel(F::Label1, L"Script directory:", 16, 489),
      WithGlyph(WithHint({F::SpeedButton2, L"BUTTON", L"", 552, 486, 25, 27, NoTabButtonStyle}, locateScript),
                TGlyph::Browse),
      AutoSizeLabel(F::Label2, L"Delay in sec.:", 16, 521),
      AutoSizeLabel(F::Label3, L"Monitor Method:", 234, 521),
      WithHint({F::btnCreateShortcut, L"BUTTON", L"Create Desktop Icon", 8, 586, 224, 25, NoTabButtonStyle},
               L"Create a shortcut from configuration file."),
  };
}

// The fields enabled only while editing, and also the texts FieldsSnapshot joins in this order.
const int EditFields[] = {TAppConfigForm::eIdentifier,  TAppConfigForm::eExecutable,   TAppConfigForm::eRootDirectory,
                          TAppConfigForm::eParameter,   TAppConfigForm::eScript,       TAppConfigForm::eScriptDirectory,
                          TAppConfigForm::eScriptDelay, TAppConfigForm::eMonitorMethod};
// Enabled only while editing; OnCommand checks FIsEditing for most of them too.
const int EnabledWhenEditing[] = {TAppConfigForm::btnSaveConfig, TAppConfigForm::btnLocateExecutable,
                                  TAppConfigForm::SpeedButton1, TAppConfigForm::btnEditKopiaignore,
                                  TAppConfigForm::btnCancel};
// Enabled only outside editing; starting or opening a configuration while one is being edited is
// not possible.
const int EnabledWhenNotEditing[] = {TAppConfigForm::btnNewConfig, TAppConfigForm::btnOpenConfig,
                                     TAppConfigForm::btnCreateShortcut};

// The file name without folder and extension: "C:\cfg\game.yaml" gives "game", the identifier
// configurations are loaded by.
std::wstring BaseName(const std::wstring& fileName) { return std::filesystem::path(fileName).stem().wstring(); }

// A drive or network path: a relative one would follow the current directory.
bool IsAbsolutePath(const std::wstring& path) {
  // "C:\x" and "C:/x" count; "C:" and "C:x" do not.
  if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
  // Only a path starting with two backslashes, such as "\\server\share"; "\x" is rejected.
  return path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
}

std::wstring IntText(int32_t value) { return std::to_wstring(value); }

// The text of a memo holding the lines.
std::wstring MemoText(const TStrings& lines) {
  // Lines joined with CRLF, the breaks an edit control shows, with none after the last: {"a","b"}
  // gives "a\r\nb", and no lines give "".
  std::wstring memo;
  for (size_t index = 0; index < lines.size(); ++index) memo += (index ? L"\r\n" : L"") + lines[index];
  return memo;
}

}  // namespace

// The window starts with no size; FormCreate gives it one.
TAppConfigForm::TAppConfigForm() {
  CreateHandle(L"Quorvel.AppConfigForm", 0, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
               L"Configure Application", 0, 0, 0, 0, nullptr);
  FormCreate();
}

// Withdraws the drop registration made in FormCreate while the window still exists.
TAppConfigForm::~TAppConfigForm() {
  if (Handle()) ::DragAcceptFiles(Handle(), FALSE);
}

// Sizes and places the window, creates the controls and starts outside editing.
void TAppConfigForm::FormCreate() {
  SetClientSizeCentred(ClientWidth, ClientHeight);
  // The designed place is the screen's top-left corner, until a saved position applies.
  ::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  KeepInWorkArea(Handle());
  RECT outer;
  ::GetWindowRect(Handle(), &outer);
  // The outer size after client sizing, kept so Inject can undo any size a restored position
  // brings.
  FDesignedSize = {outer.right - outer.left, outer.bottom - outer.top};
  CreateLayout(Layout(), L"Calibri Light", 16);
  // The combo items are added after CreateLayout, since the combo box must exist first.
  for (const wchar_t* text : MonitorMethodTexts)
    ::SendMessageW(Control(eMonitorMethod), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Tr(text).c_str()));
  EnableDialogKeys(btnSaveConfig);
  // Runs after all controls exist, so their captions and hints are translated too.
  TranslateComponent(Handle(), Tr);
  ::DragAcceptFiles(Handle(), TRUE);
  // FIsEditing is false, so no snapshot is taken; only New, Open and Create Desktop Icon are
  // enabled.
  SetEditMode(false);
}

// Each service is checked before it is stored; ClearForm reads the settings, so it has to come
// after they are assigned.
void TAppConfigForm::Inject(std::shared_ptr<ISettings> Settings, std::shared_ptr<IUtility> Utility,
                            std::shared_ptr<IFileDialogService> FileDialogService) {
  CheckNotNull(Settings, L"Settings");
  CheckNotNull(Utility, L"Utility");
  CheckNotNull(FileDialogService, L"DialogService");
  FSettings = std::move(Settings);
  FUtility = std::move(Utility);
  FDialogService = std::move(FileDialogService);
  ApplyStyle(FSettings->GetDarkModeEnabled());
  ClearForm();
  // The saved place is applied first; the next call then resets only the size to FDesignedSize.
  FSettings->RestoreControlPosition(PositionId, Handle());
  // Only the place and the state come from the settings; the size is the designed one.
  ::SetWindowPos(Handle(), nullptr, 0, 0, FDesignedSize.cx, FDesignedSize.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A restored place may lie off the current screens, so the window is pulled back into the work
  // area.
  KeepInWorkArea(Handle());
}

void TAppConfigForm::SetEditMode(bool IsEditing) {
  FIsEditing = IsEditing;
  for (const int id : EditFields) ::EnableWindow(Control(id), IsEditing);
  for (const int id : EnabledWhenEditing) ::EnableWindow(Control(id), IsEditing);
  for (const int id : EnabledWhenNotEditing) ::EnableWindow(Control(id), !IsEditing);
  // The snapshot is the baseline for MayDiscardEdits; LoadFromConfig and actNewExecute fill the
  // fields before calling here, so it holds the freshly loaded values.
  if (IsEditing) FSavedFields = FieldsSnapshot();
  // The button that led here may be disabled now, and with it the keyboard.
  EnsureFocus();
}

// Outside editing the fields are disabled, so the New button takes the focus.
HWND TAppConfigForm::DefaultFocus() const { return FIsEditing ? TWindow::DefaultFocus() : Control(btnNewConfig); }

// Each text is followed by the unit separator, so "ab" then "" differs from "a" then "b"; the icon
// file and index are added since they are outside EditFields.
std::wstring TAppConfigForm::FieldsSnapshot() const {
  std::wstring snapshot;
  for (const int id : EditFields) snapshot += ControlText(id) + L'\x1f';
  return snapshot + ControlText(eIconFile) + L'\x1f' + ControlText(eIconIndex);
}

// True outside editing or when nothing changed; otherwise only a Yes answer allows the edits to be
// dropped.
bool TAppConfigForm::MayDiscardEdits() {
  if (!FIsEditing || FieldsSnapshot() == FSavedFields) return true;
  return FUtility->MessageBoxS(
             Handle(),
             Format(Tr(L"The configuration \"%s\" has unsaved changes. Discard them?"), {ControlText(eIdentifier)}),
             Tr(L"Configure Application"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Resets the fields to the placeholder identifier and the default script and delay; the monitor
// method selection and the icon picture are not touched.
void TAppConfigForm::ClearForm() {
  SetControlText(eIdentifier, Tr(L"ApplicationId"));
  for (const int id : {eExecutable, eRootDirectory, eParameter, eIconFile, eIconIndex, eScriptDirectory})
    SetControlText(id, L"");
  SetScriptText(FSettings->GetDefaultBackupScript());
  SetControlText(eScriptDelay, IntText(FSettings->GetDefaultPostExitDelay()));
}

// Removes the picture from the control only.
void TAppConfigForm::ClearIcon() { ::SendMessageW(Control(IconImage), STM_SETICON, 0, 0); }

// The control gets the new icon before FIcon is replaced, so it never holds an icon that has
// already been released.
void TAppConfigForm::SetIconHandle(TUniqueIcon icon) {
  ::SendMessageW(Control(IconImage), STM_SETICON, reinterpret_cast<WPARAM>(icon.Get()), 0);
  FIcon = std::move(icon);
}

// Without an icon there is nothing to redraw; otherwise it is extracted again at the new SM_CXICON
// size from the fields, with index 0 when the index text is no number.
void TAppConfigForm::OnDpiChanged() {
  if (!FIcon) return;
  const auto extractor = GlobalContainer().Resolve<IIconExtractor>();
  CheckNotNull(extractor, L"IconExtractor");
  SetIconHandle(extractor->GetIcon(ControlText(eExecutable), ControlText(eIconFile),
                                   TextToInt32(ControlText(eIconIndex)).value_or(0), Metric(SM_CXICON)));
}

// The text is split at its breaks and joined with CRLF, so bare line feeds show as separate lines.
void TAppConfigForm::SetScriptText(const std::wstring& text) {
  SetControlText(eScript, MemoText(SplitLinesAtBreaks(text)));
}

// CB_FINDSTRINGEXACT with -1 searches the whole list, case-insensitively, and returns CB_ERR (-1)
// when no item matches.
int TAppConfigForm::MonitorMethodIndex() const {
  // Text typed into the combo box that names no item selects none.
  return static_cast<int>(::SendMessageW(Control(eMonitorMethod), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(ControlText(eMonitorMethod).c_str())));
}

// Asks about unsaved edits first; only the file's base name reaches the configuration, so it is
// looked up by identifier rather than by the chosen folder.
void TAppConfigForm::LoadConfigurationFromFile(const std::wstring& FileName) {
  if (!MayDiscardEdits()) return;
  const auto config = GlobalContainer().Resolve<IApplicationConfig>();
  CheckNotNull(config, L"ApplicationConfig");
  config->LoadFromFile(BaseName(FileName));
  LoadFromConfig(config);
}

// Fills every control and then enters editing, so the snapshot holds the loaded values.
void TAppConfigForm::LoadFromConfig(const std::shared_ptr<IApplicationConfig>& Config) {
  CheckNotNull(Config, L"Config");
  SetControlText(eIdentifier, Config->GetIdentifier());
  SetControlText(eExecutable, Config->GetExeFile());
  SetControlText(eRootDirectory, Config->GetExePath());
  SetControlText(eParameter, Config->GetParameters());
  SetControlText(eIconFile, Config->GetIconFile());
  SetControlText(eIconIndex, IntText(Config->GetIconIndex()));
  SetScriptText(Config->GetScriptLines());
  SetControlText(eScriptDirectory, Config->GetScriptPath());
  SetControlText(eScriptDelay, IntText(Config->GetScriptDelay()));
  ::SendMessageW(Control(eMonitorMethod), CB_SETCURSEL,
                 static_cast<WPARAM>(MonitorMethodItem(Config->GetExitMonitorMethod())), 0);
  // The icon is taken at the system icon size.
  SetIconHandle(Config->GetIcon(Metric(SM_CXICON)));
  SetEditMode(true);
}

// The identifier is not copied here; actSaveExecute passes it to SaveToFile. An index text that is
// no number leaves the icon index unchanged, a delay text that is no number becomes 0, and typed
// method text that matches no item passes -1 to MonitorMethodOfItem.
void TAppConfigForm::SaveFormValuesToConfig(const std::shared_ptr<IApplicationConfig>& Config) {
  CheckNotNull(Config, L"Config");
  Config->SetExeFile(ControlText(eExecutable));
  Config->SetExePath(ControlText(eRootDirectory));
  Config->SetParameters(ControlText(eParameter));
  Config->SetIconFile(ControlText(eIconFile));
  if (const auto index = TextToInt32(ControlText(eIconIndex))) Config->SetIconIndex(*index);
  Config->SetScriptLines(ControlText(eScript));
  Config->SetScriptPath(ControlText(eScriptDirectory));
  Config->SetScriptDelay(TextToInt32(ControlText(eScriptDelay)).value_or(0));
  Config->SetExitMonitorMethod(MonitorMethodOfItem(MonitorMethodIndex()));
}

// Runs when the identifier loses the focus; CleanIdentifier gets the translated placeholder.
void TAppConfigForm::eIdentifierExit() {
  SetControlText(eIdentifier, CleanIdentifier(ControlText(eIdentifier), Tr(L"ApplicationId")));
}

// The identifier and the icon fields keep their values; the default script goes through
// StringToTStrings instead of SetScriptText.
void TAppConfigForm::actNewExecute() {
  for (const int id : {eExecutable, eRootDirectory, eParameter, eScriptDirectory}) SetControlText(id, L"");
  TStrings lines;
  FUtility->StringToTStrings(FSettings->GetDefaultBackupScript(), lines);
  SetControlText(eScript, MemoText(lines));
  SetControlText(eScriptDelay, IntText(FSettings->GetDefaultPostExitDelay()));
  ::SendMessageW(Control(eMonitorMethod), CB_SETCURSEL, 1, 0);
  SetEditMode(true);
}

// Shows only .yaml files, starting in the configuration folder; a cancelled dialog gives an empty
// name.
std::wstring TAppConfigForm::SelectConfigurationFile() {
  const bool chosen = FDialogService->SelectFile(Format(L"%s|*.yaml", {Tr(L"Configuration files")}),
                                                 Tr(L"Open configuration"), FSettings->GetConfigDirectory(),
                                                 {TOpenOption::ofNoChangeDir, TOpenOption::ofFileMustExist,
                                                  TOpenOption::ofNoTestFileCreate, TOpenOption::ofEnableSizing});
  return chosen ? FDialogService->GetResult() : L"";
}

void TAppConfigForm::actOpenExecute() {
  const std::wstring file = SelectConfigurationFile();
  if (!file.empty()) LoadConfigurationFromFile(file);
}

// Tidies the identifier, checks the delay, copies the fields, then saves under the identifier;
// only a successful save leaves editing.
void TAppConfigForm::actSaveExecute() {
  // Enter saves without leaving the identifier field, so its clean-up runs here too.
  eIdentifierExit();
  // A delay the countdown cannot hold is refused here, not saved as some other number.
  if (const std::wstring error = DelayOutOfRangeMessage(L"post_exit_delay", ControlText(eScriptDelay));
      !error.empty()) {
    FUtility->MessageBoxS(Handle(), error, Tr(L"Error!"), 0);
    return;
  }
  const auto config = GlobalContainer().Resolve<IApplicationConfig>();
  CheckNotNull(config, L"ApplicationConfig");
  SaveFormValuesToConfig(config);
  // When saving fails, the message appears and the form stays in editing with its snapshot
  // unchanged.
  if (config->SaveToFile(ControlText(eIdentifier))) {
    SetEditMode(false);
    return;
  }
  FUtility->MessageBoxS(Handle(), Tr(L"Configuration could not be saved"), Tr(L"Error!"), 0);
}

// Drops the edits without asking, unlike loading another configuration.
void TAppConfigForm::actCancelExecute() {
  ClearForm();
  ClearIcon();
  SetEditMode(false);
}

// The link starts this program with the arguments from ExecArguments, works in the configuration's
// executable folder and is named with the translated "Starting" before the identifier, as in
// "Starting game.lnk".
void TAppConfigForm::actCreateShortcutExecute() {
  const std::wstring file = SelectConfigurationFile();
  if (file.empty()) return;
  const std::wstring identifier = BaseName(file);
  const auto config = GlobalContainer().Resolve<IApplicationConfig>();
  CheckNotNull(config, L"ApplicationConfig");
  config->LoadFromFile(identifier);
  TShortCutDTO data;
  // The link's target is a path; quotes belong to command lines, not to it.
  data.Path = ModuleFileName(nullptr);
  data.Description = Format(Tr(L"Created by %s"), {Tr(L"Quorvel")});
  data.WorkingDirectory = config->GetExePath();
  data.Arguments = ExecArguments(identifier);
  data.ShowCmd = SW_SHOWNORMAL;
  data.IconFile = config->GetIconFile();
  data.IconIndex = config->GetIconIndex();
  TShortCut::Save(Tr(L"Starting") + L" " + identifier + L".lnk", data);
}

// Needs an absolute, existing script folder; the file is created with a translated comment line
// when missing, and the editor is launched even when creating it failed.
void TAppConfigForm::actEditKopiaignoreExecute() {
  const std::wstring directory = ControlText(eScriptDirectory);
  if (!IsAbsolutePath(directory) || !DirectoryExists(directory)) {
    FUtility->MessageBoxS(Handle(), Tr(L"Please select the script directory first."), Tr(L"No script directory"), 0);
    return;
  }
  const std::wstring file = IncludeTrailingBackslash(directory) + L".kopiaignore";
  if (!FileExists(file)) {
    try {
      WriteFileReplacing(file,
                         "# " + WideToUtf8(Tr(L"Enter exclusions from the backup in .gitignore format here")) + "\r\n");
    } catch (const std::exception&) {
      FUtility->MessageBoxS(Handle(), Tr(L"The directory is write-protected. You cannot create a .kopiaignore here."),
                            Tr(L"Error!"), 0);
    }
  }
  // The configured editor is used only if its file exists, otherwise the default one.
  const std::wstring editor =
      FileExists(FSettings->GetEditorExe()) ? FSettings->GetEditorExe() : FSettings->GetDefaultEditor();
  FUtility->LaunchEditor(editor, directory, L".kopiaignore");
}

// The root directory is filled only while empty, with a trailing backslash: choosing
// "C:\Games\run.exe" gives "C:\Games\".
void TAppConfigForm::actLocateExecutableExecute() {
  if (!FDialogService->SelectFile(
          Format(L"%s|*.exe;*.com;*.bat|%s|*.*", {Tr(L"Executable files"), Tr(L"All files")}),
          Tr(L"Select executable file"), L"",
          {TOpenOption::ofFileMustExist, TOpenOption::ofNoTestFileCreate, TOpenOption::ofEnableSizing}))
    return;
  const std::wstring file = FDialogService->GetResult();
  SetControlText(eExecutable, file);
  if (ControlText(eRootDirectory).empty())
    SetControlText(eRootDirectory, IncludeTrailingBackslash(std::filesystem::path(file).parent_path().wstring()));
}

// Starts in the roaming AppData folder; a cancelled dialog leaves the field as it was.
void TAppConfigForm::actLocateRootDirectoryExecute() {
  if (FDialogService->SelectDirectory(L"", RoamingAppDataFolder()))
    SetControlText(eRootDirectory, FDialogService->GetResult());
}

// Same as for the root directory, for the script folder.
void TAppConfigForm::actLocateScriptDirectoryExecute() {
  if (FDialogService->SelectDirectory(L"", RoamingAppDataFolder()))
    SetControlText(eScriptDirectory, FDialogService->GetResult());
}

// Opens the system icon picker on the current file and index and, on a choice, stores and shows
// the chosen icon.
void TAppConfigForm::IconImageDblClick() {
  const std::wstring iconFile = ControlText(eIconFile);
  int index = TextToInt32(ControlText(eIconIndex)).value_or(0);
  // The buffer is zero-filled, so the copied name needs no terminator of its own.
  std::wstring buffer(IconPathLength, L'\0');
  // A longer name would not fit the picker's buffer; it then starts without one.
  if (iconFile.size() < IconPathLength) iconFile.copy(buffer.data(), iconFile.size());
  // Only a positive answer is a choice.
  if (::PickIconDlg(Handle(), buffer.data(), IconPathLength, &index) <= 0) return;
  // c_str stops at the first null, trimming the buffer to the chosen name.
  const std::wstring chosen = buffer.c_str();
  SetControlText(eIconFile, chosen);
  SetControlText(eIconIndex, IntText(index));
  const auto extractor = GlobalContainer().Resolve<IIconExtractor>();
  CheckNotNull(extractor, L"IconExtractor");
  // The chosen file is passed both as the executable and as the icon file.
  SetIconHandle(extractor->GetIcon(chosen, chosen, index, Metric(SM_CXICON)));
}

// A missing file or a link that cannot be read changes nothing; otherwise the script fields keep
// their values.
void TAppConfigForm::ImportShortcut(const std::wstring& FileName) {
  if (!FileExists(FileName)) return;
  std::wstring identifier = BaseName(FileName);
  // Spaces are removed from the link's name: "My Game.lnk" becomes "MyGame".
  std::erase(identifier, L' ');
  const auto link = TShortCut::Load(FileName);
  if (!link) return;
  // The link's name may hold characters that no configuration file name can.
  SetControlText(eIdentifier, CleanIdentifier(identifier, Tr(L"ApplicationId")));
  SetControlText(eExecutable, link->Path);
  SetControlText(eRootDirectory, link->WorkingDirectory);
  SetControlText(eParameter, link->Arguments);
  SetControlText(eIconFile, link->IconFile);
  SetControlText(eIconIndex, IntText(link->IconIndex));
  ClearIcon();
  const auto extractor = GlobalContainer().Resolve<IIconExtractor>();
  CheckNotNull(extractor, L"IconExtractor");
  SetIconHandle(extractor->GetIcon(link->Path, link->IconFile, link->IconIndex, Metric(SM_CXICON)));
}

// Only one dropped file counts, and only while editing; the drop is released before the import
// runs.
void TAppConfigForm::WMDropFiles(TUniqueDrop drop) {
  std::wstring name;
  if (FIsEditing && ::DragQueryFileW(drop.Get(), 0xFFFFFFFF, nullptr, 0) == 1) {
    // The name's own length, so that a long path is not cut to another file's.
    name.resize(::DragQueryFileW(drop.Get(), 0, nullptr, 0) + 1);
    name.resize(::DragQueryFileW(drop.Get(), 0, name.data(), static_cast<UINT>(name.size())));
  }
  drop.Reset();
  if (!name.empty()) ImportShortcut(name);
}

// Saves the place and hides the window instead of destroying it.
void TAppConfigForm::FormClose() {
  FSettings->SaveControlPosition(PositionId, Handle());
  Hide();
}

// Most buttons also check FIsEditing, so a click that arrives while a button is being disabled
// does not act in the wrong mode.
void TAppConfigForm::OnCommand(int id, int notifyCode) {
  // Nothing to act on before the services are there.
  if (!FSettings) return;
  switch (id) {
    case btnNewConfig:
      if (!FIsEditing) actNewExecute();
      break;
    case btnOpenConfig:
      if (!FIsEditing) actOpenExecute();
      break;
    case btnSaveConfig:
    case IDOK:
      if (FIsEditing) actSaveExecute();
      break;
    case btnCancel:
      if (FIsEditing) actCancelExecute();
      break;
    case IDCANCEL: FormClose(); break;
    case btnCreateShortcut:
      if (!FIsEditing) actCreateShortcutExecute();
      break;
    case btnEditKopiaignore:
      if (FIsEditing) actEditKopiaignoreExecute();
      break;
    case btnLocateExecutable:
      if (FIsEditing) actLocateExecutableExecute();
      break;
    case SpeedButton1:
      if (FIsEditing) actLocateRootDirectoryExecute();
      break;
    case SpeedButton2: actLocateScriptDirectoryExecute(); break;
    case eIdentifier:
      // The identifier is tidied when it loses the focus, not on every key.
      if (notifyCode == EN_KILLFOCUS) eIdentifierExit();
      break;
    case IconImage:
      if (notifyCode == STN_DBLCLK) IconImageDblClick();
      break;
  }
}

// Before Inject the base window handles drops.
void TAppConfigForm::OnDropFiles(TUniqueDrop drop) {
  if (FSettings)
    WMDropFiles(std::move(drop));
  else
    TWindow::OnDropFiles(std::move(drop));
}

// Before Inject the base window handles closing.
void TAppConfigForm::OnClose() {
  if (FSettings)
    FormClose();
  else
    TWindow::OnClose();
}

// Constructs the form, registers it with the application and only then injects the services, which
// also restores its place.
std::shared_ptr<TAppConfigForm> CreateAppConfigForm(TContainer& container) {
  auto form = std::make_shared<TAppConfigForm>();
  Application().AddForm(form);
  form->Inject(container.Resolve<ISettings>(), container.Resolve<IUtility>(), container.Resolve<IFileDialogService>());
  return form;
}
