/*
 * Reads the drive file's values from a parsed YAML document, runs the checks that decide whether
 * its batch may run, and turns a failed check into the user's message. CheckDriveFile uses
 * IsScriptPathOnDrive and SecretsEqual from here and asks the environment only for the file test
 * and the password rule.
 */
#include "Quorvel.DriveFile.h"

#include <algorithm>

#include "GnuGetText.h"
#include "PathRules.h"
#include "Quorvel.BatchText.h"

// Only keys under a present mapping overwrite the caller's values. Under a present "if" mapping, a
// missing "warn" key reads as true.
void ReadDriveFile(const TYamlNode& root, TDriveFileValues& values) {
  // Both are read only when written out in place: "if: *other" names no conditions of its own.
  const TYamlNode conditions = root.ValueWrittenInPlace(L"if");
  if (conditions.IsMapping()) {
    values.IfDriveLetter = conditions.Value(L"driveletter").ToString(L"");
    values.Warn = conditions.Value(L"warn").ToBoolean(true);
    values.Password = conditions.Value(L"password").ToString(L"");
  }
  const TYamlNode action = root.ValueWrittenInPlace(L"then");
  if (action.IsMapping()) {
    values.ThenExecute = action.Value(L"execute").ToString(L"");
    values.Confirm = action.Value(L"confirm").ToBoolean(false);
  }
}

// The checks stop at the first failure. The script path passes IsScriptPathOnDrive and
// InterpreterWouldExpand before environment.ScriptExists sees it, and the password is compared
// only after the complexity rule.
TDriveFileCheck CheckDriveFile(const TDriveFileValues& values, wchar_t actualDriveLetter,
                               const std::wstring& expectedPassword, const TDriveFileEnvironment& environment) {
  if (values.IfDriveLetter.empty()) return TDriveFileCheck::NoDriveLetter;
  // The written letter must be exactly the one-character text of the actual letter, case included:
  // "E" passes for E, while "e" or "E:" gives WrongDriveLetter.
  if (values.IfDriveLetter != std::wstring(1, actualDriveLetter)) return TDriveFileCheck::WrongDriveLetter;
  if (values.ThenExecute.empty()) return TDriveFileCheck::NoScript;
  // A path that would leave the drive gives ScriptNotFound, the same result and message as a
  // missing file.
  if (!IsScriptPathOnDrive(values.ThenExecute)) return TDriveFileCheck::ScriptNotFound;
  if (InterpreterWouldExpand(values.ThenExecute)) return TDriveFileCheck::ScriptNameExpands;
  if (!environment.ScriptExists(values.ThenExecute)) return TDriveFileCheck::ScriptNotFound;
  if (values.Password.empty()) return TDriveFileCheck::NoPassword;
  if (!environment.PasswordIsComplex(values.Password)) return TDriveFileCheck::WeakPassword;
  if (!SecretsEqual(values.Password, expectedPassword)) return TDriveFileCheck::WrongPassword;
  return TDriveFileCheck::Passed;
}

std::wstring DriveFileCheckMessage(TDriveFileCheck check) {
  switch (check) {
    case TDriveFileCheck::NoDriveLetter:
      return Tr(L"The configuration file must contain a drive letter under “if.driveletter” (mandatory field)");
    case TDriveFileCheck::WrongDriveLetter:
      return Tr(L"The drive was mounted under an incorrect drive letter. The batch is not executed.");
    case TDriveFileCheck::NoScript:
    case TDriveFileCheck::ScriptNotFound:
      return Tr(L"The configuration file must contain a script name under “then.execute” (mandatory field)");
    case TDriveFileCheck::ScriptNameExpands:
      return Tr(
          L"The script name under “then.execute” holds two “%” signs: the command interpreter would put the value "
          L"of a variable in place of the text between them. The batch is not executed.");
    case TDriveFileCheck::NoPassword:
      return Tr(L"The configuration file must contain an identifier under “if.password”.");
    case TDriveFileCheck::WeakPassword:
      return Tr(L"Passwords need 6 characters with at least one lowercase and uppercase letter and one digit.");
    case TDriveFileCheck::Passed:
    case TDriveFileCheck::WrongPassword: break;
  }
  // Reached by Passed, by WrongPassword and by any value outside the enumerators.
  return {};
}

// Walks the parts between backslashes, and std::min turns the npos of the last search into the
// text's end. An empty part rejects empty text and any leading, trailing or doubled backslash,
// while "tools\run.bat" passes as "tools" and "run.bat".
bool IsScriptPathOnDrive(const std::wstring& script) {
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(script.find(L'\\', start), script.size());
    const std::wstring part = script.substr(start, end - start);
    // Windows drops trailing dots and blanks, which would turn "..." or ".. " into "..".
    if (part.empty() || part.back() == L'.' || part.back() == L' ' || !IsFileNamePart(part)) return false;
    if (end == script.size()) return true;
    start = end + 1;
  }
}

// Every position up to the longer length is visited, padding the shorter side with zero, and
// differences are ORed instead of returned early. A length mismatch seeds the result with 1.
bool SecretsEqual(std::wstring_view a, std::wstring_view b) {
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  const size_t length = std::max(a.size(), b.size());
  for (size_t i = 0; i < length; ++i) {
    const unsigned left = i < a.size() ? static_cast<unsigned>(a[i]) : 0u;
    const unsigned right = i < b.size() ? static_cast<unsigned>(b[i]) : 0u;
    difference |= left ^ right;
  }
  return difference == 0;
}

bool IsDriveLetter(wchar_t letter) { return (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z'); }
