#include "Quorvel.BatchText.h"

#include <algorithm>

#include "Format.h"
#include "GnuGetText.h"
#include "TextConv.h"

std::string BatchFileContent(const TStrings& scriptLines) {
  std::string content = "@echo off\r\n";
  for (const std::wstring& line : scriptLines) content += WideToUtf8(line) + "\r\n";
  return content + "\r\n";
}

std::wstring BatchFileParameters(const std::wstring& batchFileName) {
  // The interpreter expands %name% even inside quotes; a single "%" has no partner and stays.
  const bool expandable = std::count(batchFileName.begin(), batchFileName.end(), L'%') > 1;
  const bool unsafe = expandable || std::any_of(batchFileName.begin(), batchFileName.end(),
                                                [](wchar_t c) { return c == L'"' || c < L' '; });
  if (batchFileName.empty() || unsafe)
    throw EArgumentException(
        Format(Tr(L"The batch file \"%s\" cannot be handed to the command interpreter safely"), {batchFileName}));
  return L"/c \"\"" + batchFileName + L"\"\"";
}
