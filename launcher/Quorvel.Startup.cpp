#include "Quorvel.Startup.h"

#include <windows.h>

#include "Application.h"
#include "Quorvel.Database.h"
#include "Quorvel.Interfaces.CommandLine.h"
#include "Quorvel.MainForm.h"

bool PrepareLauncher(TContainer& container) {
  // Resolving the log database reads or creates the settings and the log folder; the file
  // itself is opened only when the first row is written.
  ResolveDatabase();
  const auto validator = container.Resolve<ICommandLineValidator>();
  if (!validator->GetCommandLineErrorString().empty()) {
    validator->ReportCommandLineError();
    return false;
  }
  Application().Initialize(L"Quorvel");
  return true;
}

void RunLauncher(TContainer& container) {
  if (!PrepareLauncher(container)) return;
  // The window's creation runs the start-up dispatch, the exec run included; the application
  // object owns it from then on.
  container.Resolve<TMainForm>();
  Application().Run();
}
