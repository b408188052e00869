// Test helper: shows the run-history window of one configuration modally, with the notifier's
// container and data module (the settings and log.db3 of %APPDATA%\Fenwa\Quorvel), and prints
// "closed" when the window has been closed, or ends after 60 seconds.
#include <windows.h>

#include <cstdio>

#include "Container.h"
#include "DataModule.h"
#include "Dirrow.LogForm.h"
#include "Forms.h"
#include "GnuGetText.Windows.h"
#include "Quorvel.Registrations.h"

namespace {

void CALLBACK Stop(HWND, UINT, UINT_PTR, DWORD) { Application().Terminate(); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Texts in the language of the run, from the catalogues beside or inside the tool, as the programs do.
  UseProgramCatalogues();
  if (argc != 2) {
    std::fprintf(stderr, "usage: historywindow <identifier>\n");
    return 2;
  }
  RegisterContainer(GlobalContainer());
  Application().Initialize(L"Dirrow");
  LogDataModule = std::make_unique<TLogDataModule>();
  const UINT_PTR watchdog = ::SetTimer(nullptr, 0, 60000, &Stop);
  CallGuarded([&] {
    TLogForm form;
    form.SetApplicationId(argv[1]);
    form.ShowModal();
  });
  ::KillTimer(nullptr, watchdog);
  std::printf("%s\n", Application().Terminated() ? "timed out" : "closed");
  std::fflush(stdout);
  LogDataModule.reset();
  Application().Shutdown();
  GlobalContainer().Clear();
  return 0;
}
