/*
 * Turns identifier text into a file-name-safe form and maps monitor method names to and from list
 * positions, following the order of MethodNames.
 */
#include "Quorvel.AppConfigFormText.h"

namespace {
const wchar_t* const MethodNames[] = {L"emByProcessId", L"emByProcessName", L"emByProcessPath"};
}  // namespace

std::wstring CleanIdentifier(const std::wstring& text, const std::wstring& emptyDefault) {
  const std::wstring start = text.empty() ? emptyDefault : text;
  std::wstring result;
  for (const wchar_t c : start) {
    if (c == L' ') continue;
    // "My App:1" becomes "MyApp_1": the blank is dropped and the colon replaced.
    const bool forbidden = c < 0x20 || std::wstring(L"\"*/:<>?\\|").find(c) != std::wstring::npos;
    result += forbidden ? L'_' : c;
  }
  return result;
}

int MonitorMethodItem(const std::wstring& method) {
  for (int item = 0; item < 3; ++item)
    if (method == MethodNames[item]) return item;
  // Any unknown name, including an empty one, maps to item 1.
  return 1;
}

// Negative or out-of-range items map to the by-name method instead of indexing past the array.
std::wstring MonitorMethodOfItem(int item) { return MethodNames[item == 0 || item == 2 ? item : 1]; }
