// Test helper: shows the countdown window for the seconds given and prints one line per call
// of its callback ("IsCanceled=true" or "IsCanceled=false", with the milliseconds since the
// start). Ends a second after the first call, so that a second call would still be seen, or
// when the countdown has not called back 20 seconds after it should have ended. A second argument
// "dark" shows it in the dark style, as a launcher with dark mode on does.
#include <windows.h>

#include <cstdio>
#include <string>

#include "Container.h"
#include "Forms.h"
#include "GnuGetText.Windows.h"
#include "Quorvel.DelayForm.h"
#include "Quorvel.UtilityFunctions.h"

namespace {

constexpr UINT_PTR StopTimer = 1;
DWORD Started = 0;

void CALLBACK Stop(HWND, UINT, UINT_PTR, DWORD) { Application().Terminate(); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Texts in the language of the run, from the catalogues beside or inside the tool, as the programs do.
  UseProgramCatalogues();
  const int seconds = argc > 1 ? std::stoi(argv[1]) : 5;
  GlobalContainer().RegisterType<IErrorHandler, TErrorHandler>();
  GlobalContainer().RegisterType<IUtility, TUtility, IErrorHandler>();
  GlobalContainer().Build();
  Application().Initialize(L"Countdown");
  if (argc > 2 && std::wstring(argv[2]) == L"dark") Application().TrySetStyle(StyleTabletDark);
  Started = ::GetTickCount();
  auto form = std::make_shared<TDelayForm>();
  Application().AddForm(form);
  form->Show();
  form->SetDelayInSeconds(seconds);
  form->SetCallback([](bool isCanceled) {
    std::printf("IsCanceled=%s after %lu ms\n", isCanceled ? "true" : "false", ::GetTickCount() - Started);
    std::fflush(stdout);
    ::SetTimer(nullptr, StopTimer, 1000, &Stop);
  });
  const UINT_PTR watchdog = ::SetTimer(nullptr, 0, static_cast<UINT>(seconds + 20) * 1000, &Stop);
  Application().Run();
  ::KillTimer(nullptr, watchdog);
  Application().Shutdown();
  GlobalContainer().Clear();
  return 0;
}
