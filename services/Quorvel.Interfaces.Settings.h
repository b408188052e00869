/*
 * Three interfaces split the settings. A reader loads them from a file or a stream and answers
 * named values and saved window positions. A writer sets them and saves them. The third gives
 * typed access to each setting and to the directories. Values pass as Variant, so whoever reads
 * one picks the alternative it expects.
 */
#pragma once
// The shared settings and their file.
#include <windows.h>

#include <cstdint>
#include <iosfwd>
#include <string>

#include "Quorvel.Interfaces.Values.h"

class ISettingsReader {
public:
  virtual ~ISettingsReader() = default;
  virtual void LoadSettings(const std::wstring& FileName) = 0;
  virtual void LoadSettingsFromStream(std::istream* AStream) = 0;
  virtual Variant GetParameter(const std::wstring& ParamName) = 0;
  // A const reference rather than a copy, so a caller that must keep the positions copies them.
  virtual const TStringDictionary& GetControlPositionList() = 0;
};

class ISettingsWriter {
public:
  virtual ~ISettingsWriter() = default;
  virtual void SaveSettings(const std::wstring& FileName) = 0;
  virtual void SaveSettingsToStream(std::ostream* AStream) = 0;
  // Takes a Variant, so one setter serves Boolean, integer and text values alike.
  virtual void SetParameter(const std::wstring& ParamName, const Variant& Value) = 0;
  virtual void SetControlPositionList(const TStringDictionary& Values) = 0;
};

class ISettings {
public:
  virtual ~ISettings() = default;
  // Most settings come as a setter and getter pair; the default editor and the directories are
  // only read.
  virtual void SetDefaultPostExitDelay(int32_t ADelay) = 0;
  virtual int32_t GetDefaultPostExitDelay() = 0;
  virtual void SetLogEnabled(bool Enabled) = 0;
  virtual bool GetLogEnabled() = 0;
  virtual std::wstring GetDefaultEditor() = 0;
  virtual void SetEditorExe(const std::wstring& EditorPath) = 0;
  virtual std::wstring GetEditorExe() = 0;
  virtual void SetTrayMessageDisabled(bool ATrayMessageDisabled) = 0;
  virtual bool GetTrayMessageDisabled() = 0;
  virtual void SetDefaultBackupScript(const std::wstring& BackupScript) = 0;
  virtual std::wstring GetDefaultBackupScript() = 0;
  virtual bool GetDarkModeEnabled() = 0;
  virtual void SetDarkModeEnabled(bool DarkModeEnabled) = 0;
  virtual bool GetShowBatchMinimized() = 0;
  virtual void SetShowBatchMinimized(bool ShowBatchMinimized) = 0;
  virtual std::wstring GetWebhook() = 0;
  virtual void SetWebhook(const std::wstring& WebhookUrl) = 0;
  virtual std::wstring GetActivityLogFilename() = 0;
  virtual std::wstring GetConfigDirectory() = 0;
  virtual std::wstring GetConfigDirectory(const std::wstring& filename) = 0;
  virtual std::wstring GetLogDirectory() = 0;
  virtual std::wstring GetLogDirectory(const std::wstring& filename) = 0;
  virtual void SaveControlPosition(const std::wstring& Identifier, HWND Control) = 0;
  virtual void RestoreControlPosition(const std::wstring& Identifier, HWND Control) = 0;
};
