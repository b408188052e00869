#pragma once
// The configuration editor: creates and edits job configurations, writes the desktop
// shortcuts that start them and opens a job's .kopiaignore. Configurations are read and
// written through a fresh configuration object of the global container each time; closing
// the window only hides it, with what it shows.
#include <windows.h>

#include <memory>
#include <string>

#include "Container.h"
#include "FileDialogService.h"
#include "Forms.h"
#include "Quorvel.Interfaces.Configuration.h"
#include "Quorvel.Interfaces.Settings.h"
#include "Quorvel.Interfaces.Utility.h"
#include "Win32.h"

class TAppConfigForm : public TWindow {
public:
  enum : int {
    btnNewConfig = 100,
    btnOpenConfig,
    eIdentifier,
    lblExecutable,
    eExecutable,
    btnLocateExecutable,
    lblPath,
    eRootDirectory,
    SpeedButton1,
    lblParameter,
    eParameter,
    IconImage,
    eIconFile,
    eIconIndex,
    lblScript,
    eScript,
    Label1,
    eScriptDirectory,
    SpeedButton2,
    Label2,
    eScriptDelay,
    Label3,
    eMonitorMethod,
    btnEditKopiaignore,
    btnCreateShortcut,
    btnCancel,
    btnSaveConfig,
  };

  // Creates the window hidden, with every control, translated, not editing.
  TAppConfigForm();
  ~TAppConfigForm() override;

  // Keeps the services, selects the style, fills in the defaults and restores the position.
  void Inject(std::shared_ptr<ISettings> Settings, std::shared_ptr<IUtility> Utility,
              std::shared_ptr<IFileDialogService> FileDialogService);
  // Loads the configuration named by the file (its directory plays no role) and enters edit
  // mode. Unsaved edits are given up only when the user agrees.
  void LoadConfigurationFromFile(const std::wstring& FileName);
  // Fills the fields from a configuration and enters edit mode.
  void LoadFromConfig(const std::shared_ptr<IApplicationConfig>& Config);
  // Copies the fields (all but the identifier) into a configuration.
  void SaveFormValuesToConfig(const std::shared_ptr<IApplicationConfig>& Config);

  void SetEditMode(bool IsEditing);
  bool IsEditing() const { return FIsEditing; }
  // The icon shown; null when there is none.
  HICON Icon() const { return FIcon.Get(); }
  // Unsaved edits keep the program until the user agrees to give them up.
  bool QueryEnd() override { return MayDiscardEdits(); }

protected:
  void OnCommand(int id, int notifyCode) override;
  void OnDropFiles(TUniqueDrop drop) override;
  void OnClose() override;
  // The icon shown drawn anew at the new size, from the file and index the fields name.
  void OnDpiChanged() override;
  // The identifier while editing; New Configuration otherwise, since no field takes input then.
  HWND DefaultFocus() const override;

private:
  void FormCreate();
  void FormClose();
  void eIdentifierExit();
  void IconImageDblClick();
  void WMDropFiles(TUniqueDrop drop);
  void actNewExecute();
  void actOpenExecute();
  void actSaveExecute();
  void actCancelExecute();
  void actCreateShortcutExecute();
  void actEditKopiaignoreExecute();
  void actLocateExecutableExecute();
  void actLocateRootDirectoryExecute();
  void actLocateScriptDirectoryExecute();

  void ClearForm();
  void ClearIcon();
  void SetIconHandle(TUniqueIcon icon);
  void ImportShortcut(const std::wstring& FileName);
  void SetScriptText(const std::wstring& text);
  int MonitorMethodIndex() const;
  // Asks for a configuration file as Open and Create Desktop icon do; empty when cancelled.
  std::wstring SelectConfigurationFile();
  // What the fields hold, to tell whether edits would be lost.
  std::wstring FieldsSnapshot() const;
  bool MayDiscardEdits();

  std::shared_ptr<ISettings> FSettings;
  bool FIsEditing = false;
  std::shared_ptr<IUtility> FUtility;
  std::shared_ptr<IFileDialogService> FDialogService;
  TUniqueIcon FIcon;
  std::wstring FSavedFields;
  SIZE FDesignedSize{};
};

// The container's delegate: the window, owned by the application object, with its services.
std::shared_ptr<TAppConfigForm> CreateAppConfigForm(TContainer& container);
