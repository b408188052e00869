#pragma once
// The window in which the user edits the settings that all jobs share: defaults for new
// configurations, logging, tray notifications, the webhook, the editor and the view. Values reach
// the settings object on Save; the settings file is written when the program ends. Closing the
// window only hides it, with whatever it shows.
#include <windows.h>

#include <memory>
#include <string>

#include "Container.h"
#include "Forms.h"
#include "Quorvel.Interfaces.Settings.h"
#include "Quorvel.Interfaces.Utility.h"
#include "Win32.h"

class TSettingsForm : public TWindow {
public:
  enum : int {
    PageControl1 = 100,
    Button3,  // Reset
    Button2,  // Cancel
    Button1,  // Save
    lblStandards,
    lblPostExitSeconds,
    txtPostExitSeconds,
    lblDeactivate,
    lblBackupScript,
    txtBackupScript,
    lblBackupScriptHint,
    cbEnableLog,
    cbDisableTrayBalloons,
    btnOpenLogDirectory,
    lblWebhook,
    txtWebhook,
    lblWebhookHint,
    lblEditor,
    IconImage,
    txtEditor,
    btnLocateExecutable,
    cbDarkModeEnabled,
    cbShowBatchMinimized,
  };

  // Creates the window hidden, with every control, translated.
  TSettingsForm();

  // Keeps the services, selects the style and fills the controls from the settings.
  void Inject(std::shared_ptr<ISettings> Settings, std::shared_ptr<IUtility> Utility);

  // The editor's icon as shown; null before Inject.
  HICON EditorIcon() const { return FEditorIcon.Get(); }

protected:
  // The page control's tab changed.
  LRESULT OnNotify(const NMHDR& header) override;
  void OnCommand(int id, int notifyCode) override;
  // The editor's icon drawn anew at the new size.
  void OnDpiChanged() override;

private:
  void FormCreate();
  void txtPostExitSecondsExit();
  void btnOpenLogDirectoryClick();
  void actSaveAndCloseExecute();
  void actLoadExecute();
  void actCancelExecute();
  void actSelectEditorExecute();
  void actLoadEditorIconExecute();
  std::wstring GetScriptText() const;
  void SetScriptText(const std::wstring& text);

  std::shared_ptr<ISettings> FSettings;
  std::shared_ptr<IUtility> FUtility;
  TUniqueIcon FEditorIcon;
};

// The container's delegate: the window, owned by the application object, with the settings and the
// utility of `container` injected.
std::shared_ptr<TSettingsForm> CreateSettingsForm(TContainer& container);
