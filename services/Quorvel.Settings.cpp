/*
 * Keeps the program's settings and window positions in a YAML file in the user's settings folder.
 * TSettingsReader parses the file into a bag of eight typed scalars and a map of position texts,
 * and TSettingsWriter turns the same shape back into YAML. TSettings loads through the reader when
 * built, holds the values in its own fields, and passes them to the writer on first creation, at
 * the program's end step or at destruction. Positions are stored as one text per identifier and
 * applied through Win32 placement calls.
 */
#include "Quorvel.Settings.h"

#include <iterator>
#include <sstream>

#include "ControlPosition.h"
#include "FileIO.h"
#include "Format.h"
#include "Forms.h"
#include "GnuGetText.h"
#include "PathRules.h"
#include "Quorvel.Countdown.h"
#include "Quorvel.TextRules.h"
#include "Quorvel.Validator.h"
#include "Win32.h"
#include "Yaml.h"

namespace {

// The eight scalar keys in the order of the file, each with its default, whose type is also
// the key's type.
struct TSettingKey {
  const wchar_t* Name;
  // The default fills the bag when the file is empty and also picks how ReadValue converts the
  // node: as bool, as int32_t, or otherwise as text.
  Variant Default;
};

// SaveSettingsToStream writes the keys in this order, and both the reader and the writer expect an
// entry for each of these names.
const TSettingKey SettingKeys[] = {
    {L"default_post_exit_delay", int32_t{0}},
    {L"default_script", std::wstring(L"kopia snapshot create .")},
    {L"log_enabled", true},
    {L"tray_message_disabled", false},
    {L"default_editor", std::wstring(NoEditorPlaceholder)},
    {L"dark_mode", false},
    {L"show_batch_minimized", false},
    {L"webhook", std::wstring()},
};

const wchar_t* const ControlPositionKey = L"control_pos";

// Anything that is neither bool nor int32_t is read as text, so std::get requires such a default
// to hold a std::wstring.
Variant ReadValue(const TYamlNode& node, const Variant& defaultValue) {
  if (const auto* flag = std::get_if<bool>(&defaultValue)) return node.ToBoolean(*flag);
  if (const auto* number = std::get_if<int32_t>(&defaultValue)) return node.ToInteger(*number, TIntegerOverflow::Wrap);
  return node.ToString(std::get<std::wstring>(defaultValue));
}

// Writes by the held type; a value of any other type becomes empty text, so the key still appears
// in the output.
void AddValue(TYamlNode& mapping, const std::wstring& key, const Variant& value) {
  if (const auto* flag = std::get_if<bool>(&value)) return mapping.AddOrSetValue(key, *flag);
  if (const auto* number = std::get_if<int32_t>(&value)) return mapping.AddOrSetValue(key, *number);
  if (const auto* text = std::get_if<std::wstring>(&value)) return mapping.AddOrSetValue(key, *text);
  mapping.AddOrSetValue(key, std::wstring());
}

[[noreturn]] void RaiseDuplicate(const std::wstring& key) {
  throw Exception(Format(L"Duplicates not allowed: %s", {key}));
}

// Inserts without overwriting: emplace reports an existing key, which raises the duplicate error.
// The reader's bag is not cleared before a load, so a second load on the same reader throws on its
// first key.
template <class TValue>
void AddNew(std::map<std::wstring, TValue>& dictionary, const std::wstring& key, const TValue& value) {
  if (!dictionary.emplace(key, value).second) RaiseDuplicate(key);
}

}  // namespace

// ---- reader ---------------------------------------------------------------------------------

void TSettingsReader::LoadSettings(const std::wstring& FileName) {
  std::istringstream stream(ReadFileContent(FileName));
  LoadSettingsFromStream(&stream);
}

void TSettingsReader::LoadSettingsFromStream(std::istream* AStream) {
  CheckNotNull(AStream, L"AStream");
  // clear() resets an end-of-file or error state so that seekg(0) works, and the stream is always
  // read from its start, whatever a caller consumed before.
  AStream->clear();
  AStream->seekg(0);
  const std::string text{std::istreambuf_iterator<char>(*AStream), std::istreambuf_iterator<char>()};
  // An empty input yields every default and no control positions, without parsing.
  if (text.empty()) {
    for (const auto& key : SettingKeys) AddNew(FParameterBag, key.Name, key.Default);
    return;
  }
  const TYamlNode root = TYamlDocument::Parse(text).Root();
  for (const auto& key : SettingKeys) AddNew(FParameterBag, key.Name, ReadValue(root.Value(key.Name), key.Default));
  const TYamlNode positions = root.Value(ControlPositionKey);
  // A control_pos that is missing or not a mapping leaves the position list as it was.
  if (!positions.IsMapping()) return;
  FControlPositions.clear();
  // A non-scalar key or value reads as empty text; a key given twice counts with its later value.
  for (size_t i = 0; i < positions.Count(); ++i)
    FControlPositions[positions.KeyAt(i).Text()] = positions.ValueAt(i).Text();
}

// An unknown name throws instead of returning a default; TSettings asks only for the eight names
// in SettingKeys.
Variant TSettingsReader::GetParameter(const std::wstring& ParamName) {
  const auto found = FParameterBag.find(ParamName);
  if (found == FParameterBag.end()) throw Exception(Format(L"ParamName invalid, given %s", {ParamName}));
  return found->second;
}

const TStringDictionary& TSettingsReader::GetControlPositionList() { return FControlPositions; }

// ---- writer ---------------------------------------------------------------------------------

void TSettingsWriter::SaveSettings(const std::wstring& FileName) {
  std::ostringstream stream;
  SaveSettingsToStream(&stream);
  WriteFileReplacing(FileName, stream.str());
}

// Each of the eight keys must have been set first: a missing one throws before anything reaches
// the stream.
void TSettingsWriter::SaveSettingsToStream(std::ostream* AStream) {
  CheckNotNull(AStream, L"AStream");
  TYamlDocument document = TYamlDocument::CreateMapping();
  TYamlNode root = document.Root();
  for (const auto& key : SettingKeys) {
    const auto found = FParameterBag.find(key.Name);
    if (found == FParameterBag.end()) throw Exception(Format(L"Settings value %s is missing", {key.Name}));
    AddValue(root, key.Name, found->second);
  }
  if (!FControlPositions.empty()) {
    TYamlNode positions = root.AddOrSetMapping(ControlPositionKey);
    for (const auto& [identifier, text] : FControlPositions) positions.AddOrSetValue(identifier, text);
  }
  const std::string text = document.Emit();
  AStream->write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!*AStream) throw Exception(L"The settings could not be written into the stream");
}

void TSettingsWriter::SetParameter(const std::wstring& ParamName, const Variant& Value) {
  FParameterBag[ParamName] = Value;
}

// Adds without replacing: an identifier already held, from this call or an earlier one, throws as
// a duplicate.
void TSettingsWriter::SetControlPositionList(const TStringDictionary& Values) {
  for (const auto& [identifier, text] : Values) AddNew(FControlPositions, identifier, text);
}

// ---- settings -------------------------------------------------------------------------------

TSettings::TSettings(std::shared_ptr<ISettingsReader> SettingsReader, std::shared_ptr<ISettingsWriter> SettingsWriter,
                     std::shared_ptr<IUtility> Utility)
    : TSettings(std::move(SettingsReader), std::move(SettingsWriter), std::move(Utility), std::wstring()) {}

TSettings::TSettings(std::shared_ptr<ISettingsReader> SettingsReader, std::shared_ptr<ISettingsWriter> SettingsWriter,
                     std::shared_ptr<IUtility> Utility, std::wstring ApplicationDataFolder)
    : FSettingsReader(std::move(SettingsReader)),
      FSettingsWriter(std::move(SettingsWriter)),
      FUtility(std::move(Utility)),
      FApplicationDataFolder(std::move(ApplicationDataFolder)) {
  CheckNotNull(FSettingsReader, L"SettingsReader");
  CheckNotNull(FSettingsWriter, L"SettingsWriter");
  CheckNotNull(FUtility, L"Utility");
  // A directory with the settings file's name also counts as present, so it takes the load path
  // and is never written over with defaults.
  const std::wstring fileName = GetConfigDirectory(L".settings");
  if (!FileExists(fileName) && !DirectoryExists(fileName)) {
    SetDefaults();
    try {
      SaveSettingsFile(fileName);
    } catch (const Exception& error) {
      // The program can run without the file; the end of the program tries again.
      ShowError(Format(Tr(L"The settings could not be saved:\n%s"), {error.Message()}));
    }
    return;
  }
  try {
    LoadSettingsFile(fileName);
  } catch (const Exception& error) {
    // A broken file must neither stop the program nor be overwritten with the defaults.
    FSaveAtEnd = false;
    // SetDefaults leaves the positions and the webhook alone, and a failed load may already have
    // filled them, so they are cleared here.
    FControlPositions.clear();
    FWebhook.clear();
    SetDefaults();
    ShowError(Format(Tr(L"The settings file \"%s\" could not be read:\n%s\n\nThe program uses the default settings "
                        L"and leaves the file unchanged."),
                     {fileName, error.Message()}));
  }
}

TSettings::~TSettings() {
  // A settings object released without the program's end step (a tool, a test) still writes.
  try {
    WriteAtProgramEnd();
  } catch (...) {
    ::OutputDebugStringW(L"Quorvel: the settings could not be saved");
  }
}

void TSettings::WriteAtProgramEnd() {
  if (!FSaveAtEnd) return;
  // Once: what changes afterwards belongs to no window any more.
  FSaveAtEnd = false;
  try {
    SaveSettingsFile(GetConfigDirectory(L".settings"));
  } catch (const Exception& error) {
    ShowError(Format(Tr(L"The settings could not be saved:\n%s"), {error.Message()}));
  }
}

void TSettings::ShowError(const std::wstring& Text) {
  // MB_TASKMODAL with no owner makes the box modal to the thread's top-level windows, so it works
  // before any form exists.
  FUtility->MessageBoxS(nullptr, Text, Tr(L"Error!"), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// Resets every scalar except the webhook and leaves the positions as they are. Logging goes
// through SetLogEnabled, so the log folder is created as well.
void TSettings::SetDefaults() {
  FDefaultPostExitDelay = 0;
  SetLogEnabled(true);
  FTrayMessageDisabled = false;
  FDefaultBackupScript.clear();
  FDefaultBackupScript.push_back(L"kopia snapshot create .");
  FEditorExe = GetDefaultEditor();
  FDarkModeEnabled = false;
  FShowBatchMinimized = false;
}

void TSettings::LoadSettingsFile(const std::wstring& FileName) {
  FSettingsReader->LoadSettings(FileName);
  const auto parameter = [this](const wchar_t* name) { return FSettingsReader->GetParameter(name); };
  FDefaultPostExitDelay = std::get<int32_t>(parameter(L"default_post_exit_delay"));
  // Jobs without a delay of their own take this one: one that the countdown cannot hold is told
  // here, where the value is, and the longest it holds is taken; none at all would run every
  // such job's script at once, the opposite of what a long delay asks for.
  if (const std::wstring error =
          DelayOutOfRangeMessage(L"default_post_exit_delay", std::to_wstring(FDefaultPostExitDelay));
      !error.empty()) {
    // For example, a stored delay the countdown cannot hold is replaced by MaxDelaySeconds, which
    // the message shows and the next write stores in the file.
    FDefaultPostExitDelay = MaxDelaySeconds;
    ShowError(Format(Tr(L"The settings file \"%s\" holds a value out of range:\n%s\n\nThe program uses the longest "
                        L"delay the countdown holds instead: %d seconds."),
                     {FileName, error, FDefaultPostExitDelay}));
  }
  SetLogEnabled(std::get<bool>(parameter(L"log_enabled")));
  FTrayMessageDisabled = std::get<bool>(parameter(L"tray_message_disabled"));
  FEditorExe = std::get<std::wstring>(parameter(L"default_editor"));
  FDarkModeEnabled = std::get<bool>(parameter(L"dark_mode"));
  FShowBatchMinimized = std::get<bool>(parameter(L"show_batch_minimized"));
  FWebhook = std::get<std::wstring>(parameter(L"webhook"));
  // The script is held as lines split at CR; GetDefaultBackupScript joins them for writing.
  FDefaultBackupScript = SplitLinesAtCR(std::get<std::wstring>(parameter(L"default_script")));
  // Merged over the positions already held: an identifier from the file replaces one of the same
  // name.
  for (const auto& [identifier, text] : FSettingsReader->GetControlPositionList()) FControlPositions[identifier] = text;
}

// The text is built completely before the file is touched. A replace failure becomes an Exception
// naming the file, the type that the constructor and WriteAtProgramEnd catch and show.
void TSettings::SaveSettingsFile(const std::wstring& FileName) {
  std::ostringstream stream;
  WriteSettings(stream);
  try {
    WriteFileReplacing(FileName, stream.str());
  } catch (const EFileReplaceError& error) {
    throw Exception(Format(Tr(L"The settings file \"%s\" could not be overwritten"), {FileName}) + L"\n" +
                    error.Message());
  }
}

void TSettings::WriteSettings(std::ostream& Stream) {
  // Every key is set on each write, as SaveSettingsToStream requires; the editor goes through
  // GetEditorExe, so a vanished editor is written as the default one.
  FSettingsWriter->SetParameter(L"default_script", GetDefaultBackupScript());
  FSettingsWriter->SetParameter(L"default_post_exit_delay", FDefaultPostExitDelay);
  FSettingsWriter->SetParameter(L"log_enabled", FEnableLog);
  FSettingsWriter->SetParameter(L"tray_message_disabled", FTrayMessageDisabled);
  FSettingsWriter->SetParameter(L"default_editor", GetEditorExe());
  FSettingsWriter->SetParameter(L"dark_mode", FDarkModeEnabled);
  FSettingsWriter->SetParameter(L"show_batch_minimized", FShowBatchMinimized);
  FSettingsWriter->SetParameter(L"webhook", FWebhook);
  if (!FControlPositions.empty()) FSettingsWriter->SetControlPositionList(FControlPositions);
  FSettingsWriter->SaveSettingsToStream(&Stream);
}

void TSettings::SetDefaultPostExitDelay(int32_t ADelay) { FDefaultPostExitDelay = ADelay; }
int32_t TSettings::GetDefaultPostExitDelay() { return FDefaultPostExitDelay; }

void TSettings::SetLogEnabled(bool Enabled) {
  FEnableLog = Enabled;
  // Asking for the log folder creates it when missing, so logging that is turned on has a folder
  // to write to; this throws when the application data folder cannot be found.
  if (Enabled) GetLogDirectory();
}

bool TSettings::GetLogEnabled() { return FEnableLog; }

// SearchPathW returns the needed size when the buffer is too small, so a length of MAX_PATH or
// more is unusable. That, no match, or a missing file gives the placeholder.
std::wstring TSettings::GetDefaultEditor() {
  wchar_t found[MAX_PATH];
  const DWORD length = ::SearchPathW(nullptr, L"notepad.exe", nullptr, MAX_PATH, found, nullptr);
  if (length == 0 || length >= MAX_PATH || !FileExists(found)) return NoEditorPlaceholder;
  return std::wstring(found, length);
}

void TSettings::SetEditorExe(const std::wstring& EditorPath) {
  FEditorExe = FileExists(EditorPath) ? EditorPath : GetDefaultEditor();
}

// Checked on every read as well, since the file may vanish after it was set or loaded.
std::wstring TSettings::GetEditorExe() { return FileExists(FEditorExe) ? FEditorExe : GetDefaultEditor(); }

void TSettings::SetTrayMessageDisabled(bool ATrayMessageDisabled) { FTrayMessageDisabled = ATrayMessageDisabled; }
bool TSettings::GetTrayMessageDisabled() { return FTrayMessageDisabled; }

void TSettings::SetDefaultBackupScript(const std::wstring& BackupScript) {
  FDefaultBackupScript = SplitLinesAtCR(BackupScript);
}

// Each line gets a CR, so the lines "a" and "b" build "a\rb\r" before RemoveCRFromEndOfString
// handles its end.
std::wstring TSettings::GetDefaultBackupScript() {
  std::wstring text;
  for (const auto& line : FDefaultBackupScript) text += line + L'\r';
  return FUtility->RemoveCRFromEndOfString(text);
}

bool TSettings::GetDarkModeEnabled() { return FDarkModeEnabled; }
void TSettings::SetDarkModeEnabled(bool DarkModeEnabled) { FDarkModeEnabled = DarkModeEnabled; }
bool TSettings::GetShowBatchMinimized() { return FShowBatchMinimized; }
void TSettings::SetShowBatchMinimized(bool ShowBatchMinimized) { FShowBatchMinimized = ShowBatchMinimized; }
std::wstring TSettings::GetWebhook() { return FWebhook; }
void TSettings::SetWebhook(const std::wstring& WebhookUrl) { FWebhook = WebhookUrl; }

// The file name goes through Tr, so it depends on the language; asking for it also creates the log
// folder.
std::wstring TSettings::GetActivityLogFilename() { return GetLogDirectory() + Tr(L"Protocol.log"); }

// A folder given to the four-argument constructor wins over the roaming application data folder;
// if both are empty, this throws.
std::wstring TSettings::GetConfigDirectory() {
  const std::wstring base = FApplicationDataFolder.empty() ? RoamingAppDataFolder() : FApplicationDataFolder;
  if (base.empty()) throw Exception(Tr(L"The folder for application data could not be determined"));
  return SettingsFolderIn(base);
}

std::wstring TSettings::GetConfigDirectory(const std::wstring& filename) { return GetConfigDirectory() + filename; }

std::wstring TSettings::GetLogDirectory() {
  const std::wstring folder = IncludeTrailingBackslash(GetConfigDirectory() + Tr(L"Protocols"));
  if (!DirectoryExists(folder)) ForceDirectories(folder);
  return folder;
}

std::wstring TSettings::GetLogDirectory(const std::wstring& filename) { return GetLogDirectory() + filename; }

// ---- window positions -----------------------------------------------------------------------

namespace {

// A top-level window is a form; a child window is any other control.
bool IsForm(HWND control) { return !(::GetWindowLongPtrW(control, GWL_STYLE) & WS_CHILD); }

void CheckWindow(HWND control) {
  if (!::IsWindow(control)) throw EArgumentNullException(L"Control");
}

// Left, Top, Width and Height as the control's parent sees them: the screen for a form, the
// parent's client area for a child. A minimised form has the bounds it returns to.
TBounds BoundsOf(HWND control) {
  RECT rect;
  WINDOWPLACEMENT placement{sizeof placement};
  if (::IsIconic(control) && ::GetWindowPlacement(control, &placement)) {
    rect = placement.rcNormalPosition;
  } else {
    ::GetWindowRect(control, &rect);
    // Both corners go from screen to the parent's client coordinates: a child at screen (300, 200)
    // in a client area starting at (250, 150) gets Left 50 and Top 50.
    if (!IsForm(control)) ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  }
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// A minimised or maximised form keeps its state and gets the bounds it returns to.
void SetBounds(HWND control, const TBounds& bounds) {
  WINDOWPLACEMENT placement{sizeof placement};
  if ((::IsIconic(control) || ::IsZoomed(control)) && ::GetWindowPlacement(control, &placement)) {
    placement.rcNormalPosition = {bounds.Left, bounds.Top, bounds.Left + bounds.Width, bounds.Top + bounds.Height};
    // The show command keeps the state: a hidden form stays hidden, a minimised one stays
    // minimised without taking focus, and the remaining case here is a maximised one.
    placement.showCmd = !::IsWindowVisible(control) ? SW_HIDE
                        : ::IsIconic(control)       ? SW_SHOWMINNOACTIVE
                                                    : SW_SHOWMAXIMIZED;
    ::SetWindowPlacement(control, &placement);
    return;
  }
  ::SetWindowPos(control, nullptr, bounds.Left, bounds.Top, bounds.Width, bounds.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

TWindowState WindowStateOf(HWND form) {
  if (::IsZoomed(form)) return TWindowState::wsMaximized;
  if (::IsIconic(form)) return TWindowState::wsMinimized;
  return TWindowState::wsNormal;
}

// Windows changes a window's state only by showing it in that state. A hidden form (forms
// restore their position before they are first shown) is therefore shown in the state while
// fully transparent and hidden again: it keeps the state, and its bounds as the ones to return
// to, for when it is shown.
void SetWindowState(HWND form, TWindowState state) {
  if (state == WindowStateOf(form)) return;
  const int command = state == TWindowState::wsMaximized   ? SW_SHOWMAXIMIZED
                      : state == TWindowState::wsMinimized ? SW_SHOWMINNOACTIVE
                                                           : SW_SHOWNORMAL;
  if (::IsWindowVisible(form)) {
    ::ShowWindow(form, command);
    return;
  }
  const LONG_PTR exStyle = ::GetWindowLongPtrW(form, GWL_EXSTYLE);
  // An already layered form keeps its own transparency settings; only a form made layered here
  // gets alpha 0, and the original extended style is put back afterwards.
  if (!(exStyle & WS_EX_LAYERED)) {
    ::SetWindowLongPtrW(form, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(form, 0, 0, LWA_ALPHA);
  }
  ::ShowWindow(form, command);
  ::ShowWindow(form, SW_HIDE);
  ::SetWindowLongPtrW(form, GWL_EXSTYLE, exStyle);
}

// Collects each monitor's full rectangle, not its work area; a monitor whose information cannot be
// read is left out and the enumeration goes on.
std::vector<TScreenRect> MonitorRects() {
  std::vector<TScreenRect> monitors;
  ::EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
        MONITORINFO info{sizeof info};
        if (::GetMonitorInfoW(monitor, &info))
          reinterpret_cast<std::vector<TScreenRect>*>(list)->push_back(
              {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

}  // namespace

std::wstring TSettings::GetControlPositionText(HWND Control) {
  if (IsForm(Control)) return FormPositionText(BoundsOf(Control), WindowStateOf(Control));
  return ControlPositionText(BoundsOf(Control));
}

// Bounds first, state after, so a form that ends up maximised or minimised keeps the restored
// bounds as the ones it returns to; a part the text does not give stays unchanged.
void TSettings::ApplyControlPositionText(const std::wstring& Text, HWND Control) {
  const TPositionChange change = ParsePositionText(Text, IsForm(Control));
  if (change.Bounds) SetBounds(Control, *change.Bounds);
  if (change.State) SetWindowState(Control, *change.State);
}

// Only forms are checked; one that IsOnSomeMonitor finds on no monitor is placed by
// CentredOnPrimary from its bounds and the primary screen's size.
void TSettings::MoveFormOntoScreen(HWND Control) {
  if (!IsForm(Control)) return;
  const TBounds bounds = BoundsOf(Control);
  if (IsOnSomeMonitor(bounds, MonitorRects())) return;
  SetBounds(Control, CentredOnPrimary(bounds, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));
}

// Replaces any earlier text for the identifier; the file gets it only when the settings are next
// written.
void TSettings::SaveControlPosition(const std::wstring& Identifier, HWND Control) {
  CheckWindow(Control);
  FControlPositions[Identifier] = GetControlPositionText(Control);
}

void TSettings::RestoreControlPosition(const std::wstring& Identifier, HWND Control) {
  CheckWindow(Control);
  const auto found = FControlPositions.find(Identifier);
  if (found == FControlPositions.end()) return;
  ApplyControlPositionText(found->second, Control);
  // Checked after applying, since saved bounds may lie on a monitor that is no longer attached.
  MoveFormOntoScreen(Control);
  // A position saved at another DPI or screen size may still hide the title bar.
  if (IsForm(Control)) KeepInWorkArea(Control);
}
