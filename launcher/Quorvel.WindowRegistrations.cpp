/*
 * Registers the container's factories for the launcher's windows. Three of them delegate to their
 * Create functions with the container captured by reference. The countdown is a TDelayForm handed
 * to the application object.
 */
#include "Quorvel.WindowRegistrations.h"

#include "Application.h"
#include "Quorvel.AppConfigForm.h"
#include "Quorvel.DelayForm.h"
#include "Quorvel.MainForm.h"
#include "Quorvel.SettingsForm.h"

void RegisterLauncherWindows(TContainer& container) {
  container.RegisterDelegate<TMainForm>([&container] { return CreateMainForm(container); });
  container.RegisterDelegate<TSettingsForm>([&container] { return CreateSettingsForm(container); });
  container.RegisterDelegate<TAppConfigForm>([&container] { return CreateAppConfigForm(container); });
  container.RegisterDelegate<ICountdown>([] {
    auto form = std::make_shared<TDelayForm>();
    Application().AddForm(form);
    return form;
  });
}
