/*
 * Builds the batch file text and the "/c" parameter string, and refuses names that the interpreter
 * would change.
 */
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

// "50%" passes with a single percent sign, while "a%b%c" holds two and is refused.
bool InterpreterWouldExpand(const std::wstring& name) { return std::count(name.begin(), name.end(), L'%') > 1; }

std::wstring BatchFileParameters(const std::wstring& batchFileName) {
  const bool unsafe =
      InterpreterWouldExpand(batchFileName) ||
      std::any_of(batchFileName.begin(), batchFileName.end(), [](wchar_t c) { return c == L'"' || c < L' '; });
  if (batchFileName.empty() || unsafe)
    throw EArgumentException(
        Format(Tr(L"The batch file \"%s\" cannot be handed to the command interpreter safely"), {batchFileName}));
  // For C:\x\run.bat this gives /c ""C:\x\run.bat"".
  return L"/c \"\"" + batchFileName + L"\"\"";
}
