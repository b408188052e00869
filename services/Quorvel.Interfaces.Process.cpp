/*
 * Spells each of the three exit-monitor methods as its own enumerator name; any value outside the
 * enumeration gives an empty text.
 */
#include "Quorvel.Interfaces.Process.h"

const wchar_t* ExitMonitorMethodName(TExitMonitorMethod method) {
  switch (method) {
    case TExitMonitorMethod::emByProcessId: return L"emByProcessId";
    case TExitMonitorMethod::emByProcessName: return L"emByProcessName";
    case TExitMonitorMethod::emByProcessPath: return L"emByProcessPath";
  }
  return L"";
}
