/*
 * Tests of drive-file handling. ReadDriveFile fills TDriveFileValues from a parsed YAML root.
 * CheckDriveFile validates those values for drive E against a /password: switch, stopping at the
 * first failed check, and DriveFileCheckMessage gives the text for each result.
 * IsScriptPathOnDrive, SecretsEqual and IsDriveLetter are tested on their own. The read cases
 * build their expected values with Values, and the check cases treat a fixed set of script names
 * as the files on the drive.
 */
#include <gtest/gtest.h>

#include <set>

#include "Quorvel.DriveFile.h"
#include "Quorvel.TextRules.h"

// Lets gtest print a TDriveFileValues field by field when an EXPECT_EQ on it fails.
static void PrintTo(const TDriveFileValues& v, std::ostream* os) {
  *os << "{letter=" << testing::PrintToString(v.IfDriveLetter) << " warn=" << v.Warn
      << " password=" << testing::PrintToString(v.Password) << " execute=" << testing::PrintToString(v.ThenExecute)
      << " confirm=" << v.Confirm << "}";
}

namespace {

// Argument order follows the fields of TDriveFileValues: letter, warn, password, execute, confirm.
TDriveFileValues Values(std::wstring letter, bool warn, std::wstring password, std::wstring execute, bool confirm) {
  return {std::move(letter), warn, std::move(password), std::move(execute), confirm};
}

// The default values, expected whenever neither "if" nor "then" is read as a mapping.
const TDriveFileValues Nothing{};

}  // namespace

struct ReadCase {
  const char* name;
  std::string text;
  TDriveFileValues expected;
};

class DriveFileReading : public testing::TestWithParam<ReadCase> {};

// values starts from its defaults, so an absent mapping leaves its fields unchanged: "then" alone
// keeps warn false, while a present "if", even an empty one, sets warn true. Booleans are read as
// true or false in any letter case, and other words such as yes and no keep the default. Numbers
// are taken as text, and a collection where a scalar belongs leaves the default.
TEST_P(DriveFileReading, TakesEachValueOrItsDefault) {
  TDriveFileValues values;
  ReadDriveFile(TYamlDocument::Parse(GetParam().text).Root(), values);
  EXPECT_EQ(values, GetParam().expected);
}

// Keys match case, so "If" and "DriveLetter" are ignored. Aliases to scalars resolve, but an "if"
// or "then" given as an alias is not read. Of two "if" keys the later one counts, so an alias
// there hides an earlier in-place one. An anchor on an in-place "if" still lets it be read; *x
// then points to a mapping, so execute stays empty. A top level that is not a mapping, or "if" and
// "then" given as scalars or sequences, give Nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriveFileReading,
    testing::Values(ReadCase{"complete",
                             "if:\n  driveletter: E\n  warn: false\n  password: Abc123\nthen:\n  execute: "
                             "scripts\\run me.cmd\n  confirm: true\n",
                             Values(L"E", false, L"Abc123", L"scripts\\run me.cmd", true)},
                    ReadCase{"defaults_of_present_mappings", "if: {}\nthen: {}\n", Values(L"", true, L"", L"", false)},
                    ReadCase{"only_if", "if:\n  driveletter: F\n", Values(L"F", true, L"", L"", false)},
                    ReadCase{"only_then", "then:\n  execute: x.cmd\n", Values(L"", false, L"", L"x.cmd", false)},
                    ReadCase{"booleans_in_any_case", "if: {warn: FALSE}\nthen: {confirm: True}\n",
                             Values(L"", false, L"", L"", true)},
                    ReadCase{"other_booleans_read_as_defaults", "if: {warn: no}\nthen: {confirm: yes}\n",
                             Values(L"", true, L"", L"", false)},
                    ReadCase{"numbers_read_as_text", "if: {driveletter: 7, password: 123456}\n",
                             Values(L"7", true, L"123456", L"", false)},
                    ReadCase{"collections_where_scalars_belong",
                             "if: {driveletter: [E], password: {a: b}}\nthen: {execute: [x]}\n",
                             Values(L"", true, L"", L"", false)},
                    ReadCase{"keys_match_case", "If: {driveletter: E}\nif: {DriveLetter: E, Password: Abc123}\n",
                             Values(L"", true, L"", L"", false)},
                    ReadCase{"aliases_of_scalars",
                             "base: &p Abc123\nif: {password: *p, driveletter: &l G}\nthen: {execute: *l}\n",
                             Values(L"G", true, L"Abc123", L"G", false)},
                    ReadCase{"if_and_then_as_aliases",
                             "x: &x {driveletter: Q, password: Abc123}\ny: &y {execute: s\\run.cmd}\n"
                             "if: *x\nthen: *y\n",
                             Nothing},
                    ReadCase{"if_as_alias_then_in_place",
                             "x: &x {driveletter: Q, password: Abc123}\nif: *x\nthen: {execute: s\\run.cmd}\n",
                             Values(L"", false, L"", L"s\\run.cmd", false)},
                    ReadCase{"a_later_alias_hides_an_earlier_if",
                             "x: &x {driveletter: Q}\nif: {driveletter: E}\nif: *x\n", Nothing},
                    ReadCase{"anchored_in_place", "if: &x {driveletter: Q}\nthen: {execute: *x}\n",
                             Values(L"Q", true, L"", L"", false)},
                    ReadCase{"if_and_then_as_scalars", "if: E\nthen: run.cmd\n", Nothing},
                    ReadCase{"if_and_then_as_sequences", "if: [driveletter: E]\nthen: [execute: x]\n", Nothing},
                    ReadCase{"top_level_sequence", "- if: {driveletter: E}\n", Nothing},
                    ReadCase{"top_level_scalar", "driveletter\n", Nothing},
                    ReadCase{"other_keys_ignored", "x: 1\nif: {driveletter: E, extra: 2}\nthen: {run: y}\n",
                             Values(L"E", true, L"", L"", false)}),
    [](const auto& test) { return std::string(test.param.name); });

// A drive file for drive E whose script is one of those on the drive, checked against a
// /password: switch.
struct CheckCase {
  const char* name;
  std::wstring letter;
  std::wstring password;
  std::wstring script;
  // The text after /password: on the command line; an empty value stands for no switch.
  std::wstring switchPassword;
  TDriveFileCheck expected;
  // Empty where the check has no text, as for Passed and WrongPassword.
  std::wstring message;
};

// The relative names the fake drive holds. The ones with &, ^ and a single % show that such
// characters pass, while %OS%.cmd exists and still fails its check.
const std::set<std::wstring> FilesOnDrive{L"run.cmd", L"my scripts\\run me.cmd", L"s\\x&y.cmd", L"a^b.cmd", L"100%.cmd",
                                          L"%OS%.cmd"};

// Checks against drive E. File existence comes from FilesOnDrive, and the password rule is the
// real IsComplexPassword.
TDriveFileCheck Check(const TDriveFileValues& values, const std::wstring& switchPassword) {
  const TDriveFileEnvironment environment{[](const std::wstring& script) { return FilesOnDrive.count(script) > 0; },
                                          IsComplexPassword};
  return CheckDriveFile(values, L'E', switchPassword, environment);
}

class DriveFileChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(DriveFileChecks, StopAtTheFirstFailureWithItsMessage) {
  const CheckCase& c = GetParam();
  const TDriveFileCheck check = Check(Values(c.letter, true, c.password, c.script, false), c.switchPassword);
  EXPECT_EQ(check, c.expected);
  EXPECT_EQ(DriveFileCheckMessage(check), c.message);
}

const std::wstring NoLetterText =
    L"The configuration file must contain a drive letter under “if.driveletter” (mandatory field)";
const std::wstring WrongLetterText =
    L"The drive was mounted under an incorrect drive letter. The batch is not executed.";
// Shared by NoScript and ScriptNotFound, so both results show the same message.
const std::wstring NoScriptText =
    L"The configuration file must contain a script name under “then.execute” (mandatory field)";
const std::wstring ExpandsText =
    L"The script name under “then.execute” holds two “%” signs: the command interpreter would put the value of a "
    L"variable in place of the text between them. The batch is not executed.";
const std::wstring NoPasswordText = L"The configuration file must contain an identifier under “if.password”.";
const std::wstring WeakPasswordText =
    L"Passwords need 6 characters with at least one lowercase and uppercase letter and one digit.";
using enum TDriveFileCheck;

// With everything empty, the letter is the failure named. The letter must be exactly "E", so "e"
// and "E:" fail. A script outside the drive counts as not found. %X%.cmd is not on the drive yet
// fails as ScriptNameExpands, so that check runs before the existence check. An empty password
// fails before the empty switch is compared. A weak password fails even when the switch matches,
// and the switch must match in both case and length.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriveFileChecks,
    testing::Values(
        CheckCase{"passes", L"E", L"Abc123", L"run.cmd", L"Abc123", Passed, L""},
        CheckCase{"script_in_a_folder", L"E", L"Abc123", L"my scripts\\run me.cmd", L"Abc123", Passed, L""},
        CheckCase{"nothing_read", L"", L"", L"", L"Abc123", NoDriveLetter, NoLetterText},
        CheckCase{"lower_case_letter", L"e", L"Abc123", L"run.cmd", L"Abc123", WrongDriveLetter, WrongLetterText},
        CheckCase{"letter_with_colon", L"E:", L"Abc123", L"run.cmd", L"Abc123", WrongDriveLetter, WrongLetterText},
        CheckCase{"other_letter", L"F", L"Abc123", L"run.cmd", L"Abc123", WrongDriveLetter, WrongLetterText},
        CheckCase{"no_script", L"E", L"Abc123", L"", L"Abc123", NoScript, NoScriptText},
        CheckCase{"missing_script", L"E", L"Abc123", L"gone.cmd", L"Abc123", ScriptNotFound, NoScriptText},
        CheckCase{"script_above_the_drive", L"E", L"Abc123", L"..\\run.cmd", L"Abc123", ScriptNotFound, NoScriptText},
        CheckCase{"absolute_script", L"E", L"Abc123", L"E:\\run.cmd", L"Abc123", ScriptNotFound, NoScriptText},
        CheckCase{"ampersand", L"E", L"Abc123", L"s\\x&y.cmd", L"Abc123", Passed, L""},
        CheckCase{"caret", L"E", L"Abc123", L"a^b.cmd", L"Abc123", Passed, L""},
        CheckCase{"single_percent", L"E", L"Abc123", L"100%.cmd", L"Abc123", Passed, L""},
        CheckCase{"percent_pair", L"E", L"Abc123", L"%OS%.cmd", L"Abc123", ScriptNameExpands, ExpandsText},
        CheckCase{"missing_percent_pair", L"E", L"Abc123", L"%X%.cmd", L"Abc123", ScriptNameExpands, ExpandsText},
        CheckCase{"no_password", L"E", L"", L"run.cmd", L"", NoPassword, NoPasswordText},
        CheckCase{"password_without_capital", L"E", L"abcdef123", L"run.cmd", L"abcdef123", WeakPassword,
                  WeakPasswordText},
        CheckCase{"password_of_digits", L"E", L"123456", L"run.cmd", L"123456", WeakPassword, WeakPasswordText},
        CheckCase{"no_switch", L"E", L"Abc123", L"run.cmd", L"", WrongPassword, L""},
        CheckCase{"switch_differs_in_case", L"E", L"Abc123", L"run.cmd", L"abc123", WrongPassword, L""},
        CheckCase{"switch_longer", L"E", L"Abc123", L"run.cmd", L"Abc1234", WrongPassword, L""}),
    [](const auto& test) { return std::string(test.param.name); });

// Warn false and confirm true still pass, since neither value is checked.
TEST(DriveFile, WarnAndConfirmAreNoChecks) {
  EXPECT_EQ(Check(Values(L"E", false, L"Abc123", L"run.cmd", true), L"Abc123"), TDriveFileCheck::Passed);
}

struct ScriptPathCase {
  std::wstring path;
  bool onDrive;
};

class ScriptPaths : public testing::TestWithParam<ScriptPathCase> {};

TEST_P(ScriptPaths, StayOnTheDriveAndReachTheInterpreterAsOneName) {
  EXPECT_EQ(IsScriptPathOnDrive(GetParam().path), GetParam().onDrive) << testing::PrintToString(GetParam().path);
}

// Accepted are relative paths with backslash separators, including spaces, brackets and non-ASCII
// letters. Rejected are empty paths, "." or ".." steps in any spelling, a leading, doubled or
// trailing backslash, drive and UNC prefixes, forward slashes, a colon naming a stream, quotes, |,
// >, *, line breaks, and the device names NUL and con, the latter also with an extension inside a
// subfolder.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptPaths,
    testing::Values(ScriptPathCase{L"run.cmd", true}, ScriptPathCase{L"a\\b\\run me.bat", true},
                    ScriptPathCase{L"backup (2).cmd", true}, ScriptPathCase{L"Sicherung\u00E4.cmd", true},
                    ScriptPathCase{L"", false}, ScriptPathCase{L"..\\run.cmd", false},
                    ScriptPathCase{L"a\\..\\..\\run.cmd", false}, ScriptPathCase{L".\\run.cmd", false},
                    ScriptPathCase{L"...\\run.cmd", false}, ScriptPathCase{L".. \\run.cmd", false},
                    ScriptPathCase{L"\\run.cmd", false}, ScriptPathCase{L"a\\\\run.cmd", false},
                    ScriptPathCase{L"a\\", false}, ScriptPathCase{L"C:\\Windows\\x.cmd", false},
                    ScriptPathCase{L"run.cmd:stream", false}, ScriptPathCase{L"a/../run.cmd", false},
                    ScriptPathCase{L"\\\\server\\share\\run.cmd", false}, ScriptPathCase{L"x.cmd\" & calc & \"", false},
                    // Literal inside the quoted command; "%" pairs are a check of their own.
                    ScriptPathCase{L"a&calc.cmd", true}, ScriptPathCase{L"a^b.cmd", true},
                    ScriptPathCase{L"a!b!.cmd", true}, ScriptPathCase{L"100%.cmd", true},
                    ScriptPathCase{L"a|b.cmd", false}, ScriptPathCase{L"a>b.cmd", false},
                    ScriptPathCase{L"run*.cmd", false}, ScriptPathCase{L"NUL", false},
                    ScriptPathCase{L"scripts\\con.cmd", false}, ScriptPathCase{L"line\nbreak.cmd", false}));

struct SecretCase {
  std::wstring a;
  std::wstring b;
  bool equal;
};

class Secrets : public testing::TestWithParam<SecretCase> {};

// Checked in both orders, since the result must be the same either way.
TEST_P(Secrets, AreEqualOnlyWhole) {
  EXPECT_EQ(SecretsEqual(GetParam().a, GetParam().b), GetParam().equal);
  EXPECT_EQ(SecretsEqual(GetParam().b, GetParam().a), GetParam().equal);
}

// Strings are compared whole, including their length: "Abc" followed by a NUL, four characters in
// all, differs from "Abc". A non-ASCII first letter also differs from A.
INSTANTIATE_TEST_SUITE_P(Cases, Secrets,
                         testing::Values(SecretCase{L"Abc123", L"Abc123", true}, SecretCase{L"", L"", true},
                                         SecretCase{L"Abc123", L"abc123", false},
                                         SecretCase{L"Abc123", L"Abc12", false}, SecretCase{L"Abc123", L"", false},
                                         SecretCase{std::wstring(L"Abc\0", 4), L"Abc", false},
                                         SecretCase{L"\u0141bc123", L"Abc123", false}));

// Only A to Z in either case names a drive. '@' and '[' sit just outside 'A' to 'Z', and a digit,
// the colon and Ä are rejected.
TEST(DriveFile, OnlyLettersNameDrives) {
  for (const wchar_t letter : {L'A', L'Z', L'a', L'z'}) EXPECT_TRUE(IsDriveLetter(letter));
  for (const wchar_t letter : {L'\0', L'@', L'[', L'\\', L'1', L':', L'\u00C4'}) EXPECT_FALSE(IsDriveLetter(letter));
}
