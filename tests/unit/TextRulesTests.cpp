/*
 * Pins down the text helpers of Quorvel.TextRules by example: how carriage returns are trimmed,
 * joined and split, which passwords pass, how times, shortened texts and system messages are
 * shaped, and how a file name fills a message insert. Each test calls a free function with literal
 * input and compares the whole result, so a changed rule shows up as a mismatch in one named case.
 */
#include <gtest/gtest.h>

#include "Quorvel.TextRules.h"

TEST(RemoveTrailingCR, RemovesOnlyCarriageReturnsAtTheEnd) {
  EXPECT_EQ(RemoveTrailingCR(L"a\r\r"), L"a");
  // Only CR units at the very end go; a CR followed by LF or a blank stays, because it is no
  // longer last.
  EXPECT_EQ(RemoveTrailingCR(L"a\r\n"), L"a\r\n");
  EXPECT_EQ(RemoveTrailingCR(L"a\r "), L"a\r ");
  EXPECT_EQ(RemoveTrailingCR(L""), L"");
  EXPECT_EQ(RemoveTrailingCR(L"\r\r"), L"");
}

TEST(JoinLinesWithCR, JoinsAndDropsTrailingEmptyLines) {
  EXPECT_EQ(JoinLinesWithCR({L"a", L"b"}), L"a\rb");
  EXPECT_EQ(JoinLinesWithCR({L"a", L""}), L"a");
  EXPECT_EQ(JoinLinesWithCR({}), L"");
  // Only trailing empty lines are dropped: a leading empty line still gives a leading CR, and an
  // empty line between two others gives two CRs in a row.
  EXPECT_EQ(JoinLinesWithCR({L"", L"a"}), L"\ra");
  EXPECT_EQ(JoinLinesWithCR({L"a", L"", L"b"}), L"a\r\rb");
}

TEST(SplitLinesAtCR, CutsAtEveryCarriageReturnOnly) {
  EXPECT_TRUE(SplitLinesAtCR(L"").empty());
  EXPECT_EQ(SplitLinesAtCR(L"a\r"), (TStrings{L"a", L""}));
  // LF is ordinary text to this split, so it stays at the start of the second line.
  EXPECT_EQ(SplitLinesAtCR(L"a\r\nb"), (TStrings{L"a", L"\nb"}));
  // Two CRs give three empty lines: always one line more than there are separators.
  EXPECT_EQ(SplitLinesAtCR(L"\r\r"), (TStrings{L"", L"", L""}));
  EXPECT_EQ(SplitLinesAtCR(L"one line"), (TStrings{L"one line"}));
}

TEST(SplitLinesAtCR, JoiningWhatWasSplitGivesTheTextWithoutTrailingCRs) {
  // None of these texts ends in CR, so no trailing empty line is lost when the lines are joined
  // again.
  for (const std::wstring text : {L"a\rb\rc", L"x\r\n\ry", L"\rlead"})
    EXPECT_EQ(JoinLinesWithCR(SplitLinesAtCR(text)), text);
}

struct PasswordCase {
  const wchar_t* Password;
  bool Accepted;
};

class PasswordRule : public testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordRule, NeedsSixUnitsWithLowerUpperAndDigit) {
  EXPECT_EQ(IsComplexPassword(GetParam().Password), GetParam().Accepted) << GetParam().Password;
}

// Ä and Ö do not count as capitals, so the fourth case lacks an upper-case letter. Blanks and
// punctuation count toward the six units, as the fifth case shows, and "aB3de" fails on length
// alone.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordRule,
                         testing::Values(PasswordCase{L"aB3def", true}, PasswordCase{L"aB3de", false},
                                         PasswordCase{L"abcdef123456", false}, PasswordCase{L"\u00c4\u00d6bcd1", false},
                                         PasswordCase{L"a B3 !", true}, PasswordCase{L"!!!!!!", false},
                                         PasswordCase{L"", false}, PasswordCase{L"ABCDEF1g", true}));

TEST(NowStringOf, IsZeroPaddedWithUnderscoresInTheTime) {
  EXPECT_EQ(NowStringOf({2025, 6, 11, 9, 5, 3}), L"2025-06-11 09_05_03");
  EXPECT_EQ(NowStringOf({2026, 12, 31, 23, 59, 59}), L"2026-12-31 23_59_59");
}

TEST(ShortPrefix, KeepsShortTextsAndCutsLongOnesBetweenCharacters) {
  EXPECT_EQ(ShortPrefix(L"abc", 3), L"abc");
  EXPECT_EQ(ShortPrefix(L"abcd", 3), L"abc\u2026");
  EXPECT_EQ(ShortPrefix(L"", 3), L"");
  // U+1F600 is two units where wchar_t has 16 bits (Windows); half of it is never shown.
  const std::wstring cut = ShortPrefix(L"ab\U0001F600c", 3);
  EXPECT_EQ(cut, sizeof(wchar_t) == 2 ? std::wstring(L"ab\u2026") : std::wstring(L"ab\U0001F600\u2026"));
  // Without a length the cut comes after forty units, and the ellipsis makes forty-one.
  EXPECT_EQ(ShortPrefix(std::wstring(1000, L'x')).size(), 41u);
}

TEST(TrimSystemMessage, DropsTrailingControlCharactersBlanksAndFullStops) {
  EXPECT_EQ(TrimSystemMessage(L"The system cannot find the file specified.\r\n"),
            L"The system cannot find the file specified");
  // Trimming repeats until the last unit is none of CR, LF, blank or full stop, so the dot and the
  // blank before the line break go too.
  EXPECT_EQ(TrimSystemMessage(L"Done . \r\n. "), L"Done");
  EXPECT_EQ(TrimSystemMessage(L""), L"");
}

struct TInsertCase {
  const wchar_t* Message;
  const wchar_t* FileName;
  const wchar_t* Expected;
};

class FillMessageInsertsTest : public testing::TestWithParam<TInsertCase> {};

TEST_P(FillMessageInsertsTest, FillsTheFileOrLeavesTheInsertOut) {
  EXPECT_EQ(FillMessageInserts(GetParam().Message, GetParam().FileName), GetParam().Expected);
}

// With no file name, %1 goes together with one adjoining blank. %2 and higher are always left out,
// a printf spec after %1 goes with the insert, and %12 is read as one insert number, not as %1
// followed by 2. %%, %0 and a lone % stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillMessageInsertsTest,
    testing::Values(TInsertCase{L"Bad EXE format for %1.", L"C:\\a b\\x.exe", L"Bad EXE format for C:\\a b\\x.exe."},
                    TInsertCase{L"Bad EXE format for %1.", L"", L"Bad EXE format for."},
                    TInsertCase{L"%1 is not a valid Win32 application.", L"", L"is not a valid Win32 application."},
                    TInsertCase{L"%1 is not a valid Win32 application.", L"x.exe",
                                L"x.exe is not a valid Win32 application."},
                    TInsertCase{L"Copy %1 to %2 failed", L"a", L"Copy a to failed"},
                    TInsertCase{L"Value %1!d! of %12", L"7", L"Value 7 of"},
                    TInsertCase{L"No inserts: 100% sure, %%, %0 and %", L"x", L"No inserts: 100% sure, %%, %0 and %"},
                    TInsertCase{L"%1", L"", L""}, TInsertCase{L"", L"x", L""}));

TEST(Win32ErrorDialogText, PutsLineFeedBeforeCarriageReturn) {
  // The code is printed in upper-case hex, right-aligned in sixteen columns. An empty extra text
  // adds nothing; a non-empty one follows after a blank line.
  EXPECT_EQ(Win32ErrorDialogText(Win32ErrorTemplate, 2, L"Not found", L""),
            L"Error Code 0x               2:\n\rNot found");
  EXPECT_EQ(Win32ErrorDialogText(Win32ErrorTemplate, 2, L"Not found", L"x"),
            L"Error Code 0x               2:\n\rNot found\n\r\n\rx");
  EXPECT_EQ(Win32ErrorDialogText(Win32ErrorTemplate, 0xC0000005u, L"", L""), L"Error Code 0x        C0000005:\n\r");
}

TEST(SplitLinesAtBreaks, TakesEveryKindOfLineBreakAndNoLineAfterTheLast) {
  EXPECT_EQ(SplitLinesAtBreaks(L""), TStrings{});
  EXPECT_EQ(SplitLinesAtBreaks(L"a\r\n\r\nb"), (TStrings{L"a", L"", L"b"}));
  EXPECT_EQ(SplitLinesAtBreaks(L"a\rb\nc\r\n"), (TStrings{L"a", L"b", L"c"}));
  // CR LF counts as one break, but LF CR counts as two.
  EXPECT_EQ(SplitLinesAtBreaks(L"\n\r"), (TStrings{L"", L""}));
}
