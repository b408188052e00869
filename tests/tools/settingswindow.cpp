// Test helper: shows the settings window of the launcher's container (the settings of
// %APPDATA%\Fenwa\Quorvel) and ends when the window hides, printing the stored values and what the
// script box shows, or after 60 seconds. The settings file is written when the program ends, as in
// the launcher.
#include <windows.h>

#include <cstdio>

#include "Container.h"
#include "Forms.h"
#include "GnuGetText.Windows.h"
#include "Quorvel.Registrations.h"
#include "Quorvel.SettingsForm.h"
#include "Quorvel.WindowRegistrations.h"
#include "TextConv.h"

namespace {

constexpr UINT_PTR WatchTimer = 1;
std::shared_ptr<TSettingsForm> Form;

void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD) {
  if (!Form->Visible()) Application().Terminate();
}

void CALLBACK Stop(HWND, UINT, UINT_PTR, DWORD) { Application().Terminate(); }

}  // namespace

int wmain() {
  // Texts in the language of the run, from the catalogues beside or inside the tool, as the programs do.
  UseProgramCatalogues();
  RegisterContainer(GlobalContainer(), RegisterLauncherWindows);
  Application().Initialize(L"Quorvel");
  Form = GlobalContainer().Resolve<TSettingsForm>();
  Form->Show();
  ::SetTimer(nullptr, WatchTimer, 100, &Watch);
  const UINT_PTR watchdog = ::SetTimer(nullptr, 0, 60000, &Stop);
  Application().Run();
  ::KillTimer(nullptr, watchdog);
  const auto settings = GlobalContainer().Resolve<ISettings>();
  std::printf("delay=%d webhook=%s visible=%d\n", settings->GetDefaultPostExitDelay(),
              WideToUtf8(settings->GetWebhook()).c_str(), Form->Visible() ? 1 : 0);
  // What the script box shows now, one line per line: unsaved edits stay in it until a Cancel.
  std::printf("script box:\n%s\n", WideToUtf8(Form->ControlText(TSettingsForm::txtBackupScript)).c_str());
  std::fflush(stdout);
  Form.reset();
  Application().Shutdown();
  GlobalContainer().Clear();
  return 0;
}
