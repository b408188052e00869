/*
 * Runs TUtility against the real system: error texts from the system message table, including
 * texts with a file insert and NTSTATUS codes, the command interpreter path, environment
 * expansion, deleting through the shell, and the path and line helpers, plus the IfThen chooser
 * and UTF-8 conversion. Each test makes its own TUtility through MakeUtility, with a real
 * TErrorHandler. Results depend on the Windows installation and its message tables, so several
 * tests compare with what FormatMessage itself returns instead of fixed words.
 */
#include <gtest/gtest.h>

#include "Quorvel.Interfaces.Values.h"
#include "Quorvel.TextRules.h"
#include "Quorvel.UtilityFunctions.h"
#include "TextConv.h"
#include "Win32.h"

namespace {
std::shared_ptr<TUtility> MakeUtility() { return std::make_shared<TUtility>(std::make_shared<TErrorHandler>()); }
}  // namespace

TEST(Utility, RejectsAMissingErrorHandler) {
  try {
    TUtility utility(nullptr);
    // Reached only if the constructor accepts the null handler, which fails the test.
    FAIL();
  } catch (const EArgumentNullException& e) {
    EXPECT_EQ(e.ParameterName(), L"ErrorHandler");
  }
}

TEST(Utility, Win32ErrorStringIsTheSystemTextTrimmed) {
  const auto text = MakeUtility()->GetWin32ErrorString(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  // The trailing dot and line break are trimmed, so the text equals SystemErrorMessage of the same
  // code, not the raw table text.
  EXPECT_EQ(text, SystemErrorMessage(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(text.back(), L'.');
  EXPECT_NE(text.back(), L'\n');
}

namespace {

// The system table's own text, untrimmed and with its inserts as they stand.
std::wstring RawSystemText(uint32_t code) {
  // FormatMessageW returns 0 on failure, so a code without text gives an empty string.
  wchar_t buffer[1024] = {};
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, 1024, nullptr);
  return std::wstring(buffer, length);
}

}  // namespace

// A file that is no image fails with this code, whose text names the file by an insert.
TEST(Utility, TheInsertOfAFileErrorIsFilledOrLeftOut) {
  // The test rests on the system text naming the file through %1; without that, the later checks
  // would prove nothing.
  ASSERT_NE(RawSystemText(ERROR_BAD_EXE_FORMAT).find(L"%1"), std::wstring::npos);
  const std::wstring named = SystemErrorMessage(ERROR_BAD_EXE_FORMAT, L"C:\\jobs\\tool.exe");
  EXPECT_NE(named.find(L"C:\\jobs\\tool.exe"), std::wstring::npos) << WideToUtf8(named);
  // No percent sign may remain, whether the insert is filled or left out.
  EXPECT_EQ(named.find(L'%'), std::wstring::npos) << WideToUtf8(named);
  const std::wstring unnamed = MakeUtility()->GetWin32ErrorString(ERROR_BAD_EXE_FORMAT);
  EXPECT_FALSE(unnamed.empty());
  EXPECT_EQ(unnamed.find(L'%'), std::wstring::npos) << WideToUtf8(unnamed);
}

// A crashed program (access violation) or one whose library is missing ends with an NTSTATUS
// code: its text comes from ntdll's table, or is that of the Windows error it stands for.
TEST(Utility, NtStatusCodesOfACrashedProgramHaveAText) {
  const struct {
    uint32_t Status;
    uint32_t Win32Error;
  } cases[] = {{0xC0000005u, ERROR_NOACCESS}, {0xC0000135u, ERROR_MOD_NOT_FOUND}};
  for (const auto& test : cases) {
    // The system table has no text for these codes, so GetWin32ErrorString must find one
    // elsewhere.
    ASSERT_EQ(RawSystemText(test.Status), L"") << "the system table itself has no text";
    const std::wstring text = MakeUtility()->GetWin32ErrorString(test.Status);
    EXPECT_FALSE(text.empty()) << test.Status;
    EXPECT_EQ(text.find(L'%'), std::wstring::npos) << WideToUtf8(text);
    const std::wstring fromNtdll = TrimSystemMessage([&] {
      wchar_t buffer[1024] = {};
      const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                            ::GetModuleHandleW(L"ntdll.dll"), test.Status, 0, buffer, 1024, nullptr);
      return std::wstring(buffer, length);
    }());
    // Either source is accepted, since which one yields a text depends on the installed Windows.
    EXPECT_TRUE(text == fromNtdll || text == SystemErrorMessage(test.Win32Error)) << WideToUtf8(text);
  }
}

// A code with no text in any table gives an empty string, not an error.
TEST(Utility, UnknownCodeHasAnEmptySystemText) { EXPECT_EQ(MakeUtility()->GetWin32ErrorString(0x2FFFFFFFu), L""); }

TEST(Utility, ComspecIsCmdInTheSystemDirectory) {
  wchar_t system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(MakeUtility()->GetComspec(), std::wstring(system, length) + L"\\cmd.exe");
}

TEST(Utility, ExpansionLongerThanMaxPathIsNotCutOff) {
  // 3 × 260 = 780 units, well past MAX_PATH, so an expansion buffer of that fixed size would cut
  // the value.
  const std::wstring value(3 * MAX_PATH, L'v');
  ::SetEnvironmentVariableW(L"QUORVEL_TEST_LONG", value.c_str());
  EXPECT_EQ(MakeUtility()->Expand(L"<%QUORVEL_TEST_LONG%>"), L"<" + value + L">");
  ::SetEnvironmentVariableW(L"QUORVEL_TEST_LONG", nullptr);
}

TEST(Utility, ShellDeleteFlagsFollowTheSwitches) {
  EXPECT_EQ(ShellDeleteFlags(true, false, true), 0x54u);
  EXPECT_EQ(ShellDeleteFlags(false, true, false), 0u);
  EXPECT_EQ(ShellDeleteFlags(false, false, false), 0x10u);
}

TEST(Utility, ShellDeleteFileRemovesTheFile) {
  wchar_t folder[MAX_PATH];
  ::GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"quorvel-delete-test.txt";
  // The handle wrapper is a temporary that ends with this statement, so it is gone before the
  // delete runs.
  ASSERT_TRUE(TUniqueKernelHandle(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
  EXPECT_TRUE(MakeUtility()->ShellDeleteFile(nullptr, path, true, false, false));
  // INVALID_FILE_ATTRIBUTES here means the path no longer names a file.
  EXPECT_EQ(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Utility, LineFunctionsGoThroughTheCRRules) {
  auto utility = MakeUtility();
  TStrings lines{L"stale"};
  // The list's old contents are replaced, not appended to.
  utility->StringToTStrings(L"a\r", lines);
  EXPECT_EQ(lines, (TStrings{L"a", L""}));
  utility->StringToTStrings(L"", lines);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(utility->TStringsToString({L"a", L"b"}), L"a\rb");
  EXPECT_EQ(utility->RemoveCRFromEndOfString(L"a\r\r"), L"a");
}

TEST(Utility, NowStringHasTheFixedShape) {
  const auto now = MakeUtility()->GetNowString();
  // The shape yyyy-mm-dd hh_mm_ss is 19 units, with its separators at positions 4, 10, 13 and 16.
  ASSERT_EQ(now.size(), 19u);
  EXPECT_EQ(now[4], L'-');
  EXPECT_EQ(now[10], L' ');
  EXPECT_EQ(now[13], L'_');
  EXPECT_EQ(now[16], L'_');
}

TEST(Utility, PathHelpers) {
  auto utility = MakeUtility();
  EXPECT_EQ(utility->Canonicalize(L"C:\\a\\b\\..\\c\\.\\d.txt"), L"C:\\a\\c\\d.txt");
  EXPECT_EQ(utility->RelToAbs(L"..\\x.txt", L"C:\\a\\b"), L"C:\\a\\x.txt");
  // The relative form starts with ".\" when the target lies below the base.
  EXPECT_EQ(utility->AbsToRel(L"C:\\a\\b\\c.txt", L"C:\\a"), L".\\b\\c.txt");
  ::SetEnvironmentVariableW(L"QUORVEL_TEST_VAR", L"value");
  EXPECT_EQ(utility->Expand(L"x%QUORVEL_TEST_VAR%y"), L"xvaluey");
}

TEST(Utility, TrustCheckRefusesAnUnsignedFile) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // Both an unsigned image and a path that does not exist are refused.
  EXPECT_FALSE(MakeUtility()->IsTrustedExecutableImage(self));
  EXPECT_FALSE(MakeUtility()->IsTrustedExecutableImage(L"C:\\does\\not\\exist.exe"));
}

TEST(IfThen, ChoosesByTheCondition) {
  EXPECT_EQ(IfThen<std::wstring>::Get(true, L"Tablet Dark", L"Windows"), L"Tablet Dark");
  EXPECT_EQ(IfThen<std::wstring>::Get(false, L"Tablet Dark", L"Windows"), L"Windows");
}

TEST(TextConv, RoundTripsNonAsciiAndReplacesBrokenSequences) {
  const std::wstring text = L"Gr\u00fc\u00dfe \u20ac \U0001F600";
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
  EXPECT_EQ(WideToUtf8(L"\u00f6"), "\xC3\xB6");
  // A truncated sequence becomes one replacement character, while each byte of an invalid two-byte
  // form becomes its own.
  EXPECT_EQ(Utf8ToWide("a\xC3"), L"a\uFFFD");
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), L"\uFFFD\uFFFD");
}
