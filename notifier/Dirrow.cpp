// The notifier: reports backup jobs that are overdue or broken.
#include <windows.h>

#include "CrashReporter.h"
#include "Dirrow.Startup.h"
#include "Quorvel.Program.h"
#include "Quorvel.Registrations.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  InstallCrashReporter(L"Dirrow");
  try {
    InitializeProgram();
    RegisterContainer(GlobalContainer());
    RunNotifier(GlobalContainer());
  } catch (...) {
    ReportCrash(std::current_exception());
  }
  FinalizeNotifier();
  FinalizeProgram(GlobalContainer());
  return 0;
}
