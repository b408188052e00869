// The launcher: a tray program that runs backup jobs.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "CrashReporter.h"
#include "Quorvel.Program.h"
#include "Quorvel.Registrations.h"
#include "Quorvel.Startup.h"
#include "Quorvel.WindowRegistrations.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Installed first, so a crash during start-up is reported too.
  InstallCrashReporter(L"Quorvel");
  try {
    InitializeProgram();
    RegisterContainer(GlobalContainer(), RegisterLauncherWindows);
    RunLauncher(GlobalContainer());
  } catch (...) {
    ReportCrash(std::current_exception());
  }
  // Reached after a normal end and after a reported exception alike.
  FinalizeProgram(GlobalContainer());
  return 0;
}
