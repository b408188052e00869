/*
 * Splits a bar-separated filter into the null-terminated description and pattern pairs the
 * open-file dialog takes. It also resolves a typed directory name against the selected folder,
 * using IncludeTrailingBackslash to join them.
 */
#include "FileDialogText.h"

#include <vector>

#include "PathRules.h"

std::wstring DialogFilterText(const std::wstring& filter) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = filter.find(L'|', start);
    parts.push_back(filter.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  std::wstring text;
  // Pairs are taken two parts at a time, so an odd last part is dropped: "Text|*.txt|All" splits
  // into three parts, the loop uses parts 0 and 1, then stops at i = 2 because 3 < 3 fails.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    text += parts[i];
    text += L'\0';
    text += parts[i + 1];
    text += L'\0';
  }
  // The closing extra null is added only when at least one pair was written, so a filter without a
  // pattern yields empty text rather than a lone null.
  if (!text.empty()) text += L'\0';
  return text;
}

std::wstring TypedDirectory(const std::wstring& typed, const std::wstring& selectedFolder) {
  const bool drive = typed.size() >= 3 && typed[1] == L':' && (typed[2] == L'\\' || typed[2] == L'/');
  const bool share = typed.rfind(L"\\\\", 0) == 0;
  if (drive || share || selectedFolder.empty()) return typed;
  return IncludeTrailingBackslash(selectedFolder) + typed;
}
