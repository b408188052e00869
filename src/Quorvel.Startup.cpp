#include "Quorvel.Startup.h"

#include <windows.h>
#include <commctrl.h>

#include <optional>

#include "Application.h"
#include "Format.h"
#include "GnuGetText.Windows.h"
#include "Quorvel.Database.h"
#include "Quorvel.Interfaces.h"
#include "Quorvel.MainForm.h"
#include "Win32.h"

namespace {

// COM for the program's main thread, from its start until everything that used it is gone.
std::optional<TComScope> ProgramCom;

}  // namespace

void InitializeProgram() {
  UseProgramCatalogues();
  ProgramCom.emplace();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  wchar_t separator[8] = {};
  if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) > 0 && separator[0])
    FormatSettings().DecimalSeparator = separator[0];
}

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
  Application().MainFormOnTaskBar = true;
  Application().ShowMainForm = false;
  return true;
}

void RunLauncher(TContainer& container) {
  if (!PrepareLauncher(container)) return;
  // The window's creation runs the start-up dispatch, the exec run included; the application
  // object owns it from then on.
  container.Resolve<TMainForm>();
  Application().Run();
}

void FinalizeProgram(TContainer& container) {
  ReleaseDatabase();
  container.Clear();
  Application().Shutdown();
  ProgramCom.reset();
}
