// Test helper: runs one job configuration from end to end with the launcher's own service
// registrations, as the launcher started with /exec does, without its tray window.
//   jobrun /exec:<id> [/delay:<seconds>]
// Loads <id>.yaml, validates it, applies /delay and starts the run; the message loop runs until
// the run asks the program to end (printed as "terminated") or 120 seconds have passed.
// Exit code 0 once the loop has ended, 1 with the reason on stderr when something raised or
// the file could not be loaded (after the load's message).
#include <windows.h>

#include <cstdio>
#include <string>

#include "Container.h"
#include "Forms.h"
#include "Quorvel.Database.h"
#include "Quorvel.Interfaces.CommandLine.h"
#include "Quorvel.Interfaces.Configuration.h"
#include "Quorvel.Program.h"
#include "Quorvel.Registrations.h"
#include "Quorvel.Startup.h"
#include "Quorvel.WindowRegistrations.h"
#include "TextConv.h"

namespace {

constexpr UINT Watchdog = 120000;

void CALLBACK Stop(HWND, UINT, UINT_PTR, DWORD) { Application().Terminate(); }

int Run() {
  auto& container = GlobalContainer();
  const auto commandLine = container.Resolve<ICommandLine>();
  const std::wstring id = std::get<std::wstring>(commandLine->GetParameter(L"exec"));
  const auto config = container.Resolve<IApplicationConfig>();
  if (!config->LoadFromFile(id)) return 1;
  const TStrings errors = config->GetValidator()->ValidateConfiguration(config);
  for (const std::wstring& error : errors) std::fprintf(stderr, "%s\n", WideToUtf8(error).c_str());
  if (!errors.empty()) return 1;
  if (const int32_t delay = std::get<int32_t>(commandLine->GetParameter(L"delay")); delay >= 0)
    config->SetScriptDelay(delay);
  config->Execute();
  const UINT_PTR watchdog = ::SetTimer(nullptr, 0, Watchdog, &Stop);
  Application().Run();
  ::KillTimer(nullptr, watchdog);
  std::puts("terminated");
  return 0;
}

}  // namespace

int wmain() {
  InitializeProgram();
  int result = 1;
  try {
    RegisterContainer(GlobalContainer(), RegisterLauncherWindows);
    if (PrepareLauncher(GlobalContainer())) result = Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  std::fflush(stdout);
  FinalizeProgram(GlobalContainer());
  return result;
}
