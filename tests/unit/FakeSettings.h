/*
 * Implements ISettings for tests: logging and the webhook are public fields read and written
 * through their getters and setters, and both the config and the log directory resolve into a
 * temporary folder that the object owns. Every other setting returns a fixed value, and its setter
 * does nothing.
 */
#pragma once
// An ISettings for unit tests: the log directory is a fresh temporary folder that is removed
// with the object; logging and the webhook URL are switched by the test.
#include <windows.h>

#include <filesystem>
#include <string>

#include "Quorvel.Interfaces.Settings.h"
#include "TempFolder.h"

class TFakeSettings : public ISettings {
public:
  // Public so a test can switch logging directly; SetLogEnabled and GetLogEnabled use the same
  // field.
  bool LogEnabled = true;
  std::wstring Webhook;

  // The folder without a trailing separator. The directory getters add one, so
  // GetLogDirectory(L"x.log") gives Folder() + "\x.log".
  const std::wstring& Folder() const { return FFolder; }

  void SetDefaultPostExitDelay(int32_t) override {}
  int32_t GetDefaultPostExitDelay() override { return 0; }
  void SetLogEnabled(bool Enabled) override { LogEnabled = Enabled; }
  bool GetLogEnabled() override { return LogEnabled; }
  std::wstring GetDefaultEditor() override { return L"notepad.exe"; }
  void SetEditorExe(const std::wstring&) override {}
  std::wstring GetEditorExe() override { return L"notepad.exe"; }
  void SetTrayMessageDisabled(bool) override {}
  bool GetTrayMessageDisabled() override { return false; }
  void SetDefaultBackupScript(const std::wstring&) override {}
  std::wstring GetDefaultBackupScript() override { return L"kopia snapshot create ."; }
  bool GetDarkModeEnabled() override { return false; }
  void SetDarkModeEnabled(bool) override {}
  bool GetShowBatchMinimized() override { return false; }
  void SetShowBatchMinimized(bool) override {}
  std::wstring GetWebhook() override { return Webhook; }
  void SetWebhook(const std::wstring& WebhookUrl) override { Webhook = WebhookUrl; }
  // The activity log lands in the temporary folder as Protocol.log, so a test can find and read it
  // there.
  std::wstring GetActivityLogFilename() override { return GetLogDirectory(L"Protocol.log"); }
  std::wstring GetConfigDirectory() override { return FFolder + L"\\"; }
  std::wstring GetConfigDirectory(const std::wstring& filename) override { return GetConfigDirectory() + filename; }
  std::wstring GetLogDirectory() override { return FFolder + L"\\"; }
  std::wstring GetLogDirectory(const std::wstring& filename) override { return GetLogDirectory() + filename; }
  void SaveControlPosition(const std::wstring&, HWND) override {}
  void RestoreControlPosition(const std::wstring&, HWND) override {}

private:
  // FTemp must stay declared before FFolder. Members are built in declaration order, and FFolder's
  // initializer reads FTemp's path.
  TTempFolder FTemp;
  // Drops the last character of the temporary path, the separator that the directory getters add
  // back.
  std::wstring FFolder = FTemp.Path().substr(0, FTemp.Path().size() - 1);
};
