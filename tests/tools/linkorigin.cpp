// Test program: writes whether it was started from a shell link ("1" or "0") and the link's
// file, one per line in UTF-8, to the file named by its first argument, then exits.
//   linkorigin <output file>
#include <windows.h>

#include <fstream>

#include "ShortcutFinder.h"
#include "TextConv.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  TOriginatingShortcutFinder finder;
  std::ofstream(argv[1], std::ios::binary) << (finder.IsRunByShortcut() ? "1" : "0") << "\n"
                                           << WideToUtf8(finder.GetShortcutFileName()) << "\n";
  return 0;
}
