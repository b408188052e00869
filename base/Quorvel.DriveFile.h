#pragma once
// The drive file at the root of a plugged-in drive: its values and the checks that decide
// whether its batch may run. The file comes from whoever prepared the drive, so every value
// is treated as outside input.
#include <functional>
#include <string>
#include <string_view>

#include "Yaml.h"

inline constexpr wchar_t DriveFileName[] = L".quorvel.yaml";

// What the drive file says; every text empty and both flags false when nothing was read.
struct TDriveFileValues {
  std::wstring IfDriveLetter;
  bool Warn = false;  // read only; nothing acts on it
  std::wstring Password;
  std::wstring ThenExecute;
  bool Confirm = false;

  bool operator==(const TDriveFileValues&) const = default;
};

// Fills the values from the document's `if` and `then` mappings; a mapping that is missing or
// written as an alias leaves its values alone, a key that is missing or no scalar takes its
// default (a scalar written as an alias reads as the scalar it names).
void ReadDriveFile(const TYamlNode& root, TDriveFileValues& values);

enum class TDriveFileCheck {
  Passed,
  NoDriveLetter,
  WrongDriveLetter,
  NoScript,
  ScriptNotFound,
  ScriptNameExpands,
  NoPassword,
  WeakPassword,
  WrongPassword
};

// What the checks need from outside: whether the script (relative to the drive's root)
// exists as a file, and the password rule.
struct TDriveFileEnvironment {
  std::function<bool(const std::wstring& script)> ScriptExists;
  std::function<bool(const std::wstring& password)> PasswordIsComplex;
};

// The first check that fails, in the order the user should fix them; the script is only
// looked for when it stays inside the drive's root.
TDriveFileCheck CheckDriveFile(const TDriveFileValues& values, wchar_t actualDriveLetter,
                               const std::wstring& expectedPassword, const TDriveFileEnvironment& environment);

// The translated message of a failed check; empty for a passed check and for a wrong
// password, which is refused without a word so the drive learns nothing about it.
std::wstring DriveFileCheckMessage(TDriveFileCheck check);

// A relative path that stays inside the folder it is joined to: folder and file names
// separated by single backslashes, none of them ".", "..", a device name, or holding a drive
// colon, a quote, a wildcard, a pipe or an angle bracket. Whether the interpreter would
// expand it is a check of its own (InterpreterWouldExpand), with a message that says so.
bool IsScriptPathOnDrive(const std::wstring& script);

// Compares two secrets in a time that does not depend on where they differ.
bool SecretsEqual(std::wstring_view a, std::wstring_view b);

// A letter A to Z in either case: anything else cannot name a drive.
bool IsDriveLetter(wchar_t letter);
