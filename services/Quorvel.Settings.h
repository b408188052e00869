#pragma once
// The settings both programs share, the per-user places of every file of the system, and the
// reader and writer of the settings file `.settings`.
#include <map>
#include <memory>
#include <string>

#include "Quorvel.Interfaces.Settings.h"
#include "Quorvel.Interfaces.Utility.h"
#include "Quorvel.Interfaces.Values.h"

// The default editor when "notepad.exe" is not found: a name that no file has.
inline const wchar_t* const NoEditorPlaceholder = L"\\?\\";

// The settings file's text to values: a parameter bag with all eight scalar keys and the
// saved window positions.
class TSettingsReader : public ISettingsReader {
public:
  void LoadSettings(const std::wstring& FileName) override;
  void LoadSettingsFromStream(std::istream* AStream) override;
  Variant GetParameter(const std::wstring& ParamName) override;
  const TStringDictionary& GetControlPositionList() override;

private:
  TStringDictionary FControlPositions;
  std::map<std::wstring, Variant> FParameterBag;
};

// Values to the settings file's text.
class TSettingsWriter : public ISettingsWriter {
public:
  void SaveSettings(const std::wstring& FileName) override;
  void SaveSettingsToStream(std::ostream* AStream) override;
  void SetParameter(const std::wstring& ParamName, const Variant& Value) override;
  void SetControlPositionList(const TStringDictionary& Values) override;

private:
  TStringDictionary FControlPositions;
  std::map<std::wstring, Variant> FParameterBag;
};

class TSettings : public ISettings {
public:
  TSettings(std::shared_ptr<ISettingsReader> SettingsReader, std::shared_ptr<ISettingsWriter> SettingsWriter,
            std::shared_ptr<IUtility> Utility);
  // As above, with `ApplicationDataFolder` in place of the user's roaming application-data
  // folder (tests).
  TSettings(std::shared_ptr<ISettingsReader> SettingsReader, std::shared_ptr<ISettingsWriter> SettingsWriter,
            std::shared_ptr<IUtility> Utility, std::wstring ApplicationDataFolder);
  // Writes the settings file unless the program's end step has: see WriteAtProgramEnd.
  ~TSettings() override;

  // The program's end step: writes the settings file, unless it was found unreadable at start,
  // and tells a failure with a box. Once; the release writes nothing after it.
  void WriteAtProgramEnd();

  void SetDefaultPostExitDelay(int32_t ADelay) override;
  int32_t GetDefaultPostExitDelay() override;
  void SetLogEnabled(bool Enabled) override;
  bool GetLogEnabled() override;
  std::wstring GetDefaultEditor() override;
  void SetEditorExe(const std::wstring& EditorPath) override;
  std::wstring GetEditorExe() override;
  void SetTrayMessageDisabled(bool ATrayMessageDisabled) override;
  bool GetTrayMessageDisabled() override;
  void SetDefaultBackupScript(const std::wstring& BackupScript) override;
  std::wstring GetDefaultBackupScript() override;
  bool GetDarkModeEnabled() override;
  void SetDarkModeEnabled(bool DarkModeEnabled) override;
  bool GetShowBatchMinimized() override;
  void SetShowBatchMinimized(bool ShowBatchMinimized) override;
  std::wstring GetWebhook() override;
  void SetWebhook(const std::wstring& WebhookUrl) override;
  std::wstring GetActivityLogFilename() override;
  std::wstring GetConfigDirectory() override;
  std::wstring GetConfigDirectory(const std::wstring& filename) override;
  std::wstring GetLogDirectory() override;
  std::wstring GetLogDirectory(const std::wstring& filename) override;
  void SaveControlPosition(const std::wstring& Identifier, HWND Control) override;
  void RestoreControlPosition(const std::wstring& Identifier, HWND Control) override;

private:
  void SetDefaults();
  void LoadSettingsFile(const std::wstring& FileName);
  void SaveSettingsFile(const std::wstring& FileName);
  void WriteSettings(std::ostream& Stream);
  std::wstring GetControlPositionText(HWND Control);
  void ApplyControlPositionText(const std::wstring& Text, HWND Control);
  void MoveFormOntoScreen(HWND Control);
  void ShowError(const std::wstring& Text);

  int32_t FDefaultPostExitDelay = 0;
  TStrings FDefaultBackupScript;
  bool FEnableLog = false;
  bool FTrayMessageDisabled = false;
  std::wstring FEditorExe;
  TStringDictionary FControlPositions;
  std::shared_ptr<ISettingsReader> FSettingsReader;
  std::shared_ptr<ISettingsWriter> FSettingsWriter;
  std::shared_ptr<IUtility> FUtility;
  bool FDarkModeEnabled = false;
  bool FShowBatchMinimized = false;
  std::wstring FWebhook;
  std::wstring FApplicationDataFolder;
  // False when the file exists but could not be read: it is left as the user has it; and once
  // it has been written at the program's end.
  bool FSaveAtEnd = true;
};
