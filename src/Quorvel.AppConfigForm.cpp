/*
 * Builds the configuration editor window and hands it the services resolved from the container.
 */
#include "Quorvel.AppConfigForm.h"

#include "GnuGetText.h"

TAppConfigForm::TAppConfigForm() {
  CreateHandle(L"Quorvel.AppConfigForm", 0, WS_OVERLAPPEDWINDOW, Tr(L"Configure Application"), CW_USEDEFAULT, CW_USEDEFAULT,
               900, 600, nullptr);
}

void TAppConfigForm::Inject(std::shared_ptr<ISettings> Settings, std::shared_ptr<IUtility> Utility,
                            std::shared_ptr<IFileDialogService> FileDialogService) {
  // Every service is checked before any is stored, so a null one leaves the form's fields
  // untouched.
  CheckNotNull(Settings, L"Settings");
  CheckNotNull(Utility, L"Utility");
  CheckNotNull(FileDialogService, L"FileDialogService");
  FSettings = std::move(Settings);
  FUtility = std::move(Utility);
  FFileDialogService = std::move(FileDialogService);
}

void TAppConfigForm::LoadConfigurationFromFile(const std::wstring&) {}

std::shared_ptr<TAppConfigForm> CreateAppConfigForm(TContainer& container) {
  auto form = std::make_shared<TAppConfigForm>();
  // The window is added before the services are resolved and injected, so the application owns it
  // even when that step throws.
  Application().AddForm(form);
  form->Inject(container.Resolve<ISettings>(), container.Resolve<IUtility>(), container.Resolve<IFileDialogService>());
  return form;
}
