#include "Quorvel.Program.h"

#include <windows.h>
#include <commctrl.h>

#include <optional>

#include "Application.h"
#include "Format.h"
#include "GnuGetText.Windows.h"
#include "Quorvel.Database.h"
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

void FinalizeProgram(TContainer& container) {
  ReleaseDatabase();
  container.Clear();
  Application().Shutdown();
  ProgramCom.reset();
}
