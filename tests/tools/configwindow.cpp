// Test helper: shows the configuration editor of the launcher's container (configurations in
// %APPDATA%\Fenwa\Quorvel), first loading the configuration file given as the argument, and ends
// when the window hides, printing whether it was still editing, or after 60 seconds.
#include <windows.h>

#include <cstdio>

#include "Container.h"
#include "Forms.h"
#include "GnuGetText.Windows.h"
#include "Quorvel.AppConfigForm.h"
#include "Quorvel.Registrations.h"
#include "Quorvel.WindowRegistrations.h"

namespace {

constexpr UINT_PTR WatchTimer = 1;
std::shared_ptr<TAppConfigForm> Form;

void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD) {
  if (!Form->Visible()) Application().Terminate();
}

void CALLBACK Stop(HWND, UINT, UINT_PTR, DWORD) { Application().Terminate(); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Texts in the language of the run, from the catalogues beside or inside the tool, as the programs do.
  UseProgramCatalogues();
  RegisterContainer(GlobalContainer(), RegisterLauncherWindows);
  Application().Initialize(L"Quorvel");
  Form = GlobalContainer().Resolve<TAppConfigForm>();
  if (argc > 1) Form->LoadConfigurationFromFile(argv[1]);
  Form->Show();
  ::SetTimer(nullptr, WatchTimer, 100, &Watch);
  const UINT_PTR watchdog = ::SetTimer(nullptr, 0, 60000, &Stop);
  Application().Run();
  ::KillTimer(nullptr, watchdog);
  std::printf("editing=%d visible=%d\n", Form->IsEditing() ? 1 : 0, Form->Visible() ? 1 : 0);
  std::fflush(stdout);
  Form.reset();
  Application().Shutdown();
  GlobalContainer().Clear();
  return 0;
}
