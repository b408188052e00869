// Test helper: hands one drive arrival to the launcher's monitor command, as the tray window
// does when a volume arrives, with the launcher's own service registrations.
//   drivebatch [/password:<password>] <drive letter>
// The switches come first: the command line stops being read at the letter.
// Exit code 0 once the arrival is handled (its batch has ended), 1 with the reason on stderr when it raised.
#include <windows.h>

#include <cstdio>
#include <string>

#include "Application.h"
#include "Container.h"
#include "GnuGetText.Windows.h"
#include "Quorvel.Interfaces.Commands.h"
#include "Quorvel.Registrations.h"

int wmain(int argc, wchar_t** argv) {
  // Texts in the language of the run, from the catalogues beside or inside the tool, as the programs do.
  UseProgramCatalogues();
  const std::wstring letter = argc > 1 ? argv[argc - 1] : L"";
  if (letter.size() != 1) {
    std::fputs("usage: drivebatch [/password:<password>] <drive letter>\n", stderr);
    return 2;
  }
  try {
    Application().Initialize(L"Quorvel");
    RegisterContainer(GlobalContainer());
    const auto command = GlobalContainer().Resolve<IMonitorCommand>();
    command->Run(letter[0], [] { Application().Terminate(); });
    Application().Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
