#include "Quorvel.Program.h"

#include <windows.h>
#include <commctrl.h>

#include <optional>

#include "Application.h"
#include "Format.h"
#include "GnuGetText.Windows.h"
#include "Quorvel.Database.h"
#include "Quorvel.Logger.h"
#include "Quorvel.Settings.h"
#include "Quorvel.Webhook.h"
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

void FinishProgram(TContainer& container) {
  // Also after a crash or a refused start: from here on a run's late completion (a program's
  // end that comes while a box of this step is open) starts nothing, and its rows meet finished
  // writers, which report them lost.
  Application().Terminate();
  // The log writers first learn that no row follows, so that their rows are written while the
  // webhook's reports go out.
  TLogWriters::Program().ReleaseAll();
  ReportUnfinishedRuns();
  TLogWriters::Program().Finish();
  if (const auto settings = std::dynamic_pointer_cast<TSettings>(container.Existing<ISettings>()))
    settings->WriteAtProgramEnd();
}

void FinalizeProgram(TContainer& container) {
  FinishProgram(container);
  ReleaseDatabase();
  container.Clear();
  Application().Shutdown();
  ProgramCom.reset();
}
