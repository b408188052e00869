#pragma once
// The configuration editor: creates and edits job configurations, writes the desktop
// shortcuts that start them and opens a job's .kopiaignore.
#include <memory>

#include "Container.h"
#include "FileDialogService.h"
#include "Forms.h"
#include "Quorvel.Interfaces.h"

class TAppConfigForm : public TWindow {
public:
  TAppConfigForm();

  void Inject(std::shared_ptr<ISettings> Settings, std::shared_ptr<IUtility> Utility,
              std::shared_ptr<IFileDialogService> FileDialogService);
  // Loads a configuration file and enters edit mode.
  void LoadConfigurationFromFile(const std::wstring& FileName);

private:
  std::shared_ptr<ISettings> FSettings;
  std::shared_ptr<IUtility> FUtility;
  std::shared_ptr<IFileDialogService> FFileDialogService;
};

// The container's delegate: the window, owned by the application object, with its services.
std::shared_ptr<TAppConfigForm> CreateAppConfigForm(TContainer& container);
