/*
 * Tests two path helpers. IncludeTrailingBackslash must add at most one backslash. IsFileNamePart
 * is checked against a table of names that may or may not be used as a single name inside a
 * folder.
 */
#include <gtest/gtest.h>

#include "PathRules.h"

TEST(PathRules, TrailingBackslash) {
  EXPECT_EQ(IncludeTrailingBackslash(L"C:\\a"), L"C:\\a\\");
  EXPECT_EQ(IncludeTrailingBackslash(L"C:\\a\\"), L"C:\\a\\");
  // An empty path stays empty and does not become a lone backslash.
  EXPECT_EQ(IncludeTrailingBackslash(L""), L"");
}

class FileNamePart : public testing::TestWithParam<std::pair<std::wstring, bool>> {};

TEST_P(FileNamePart, AcceptsOnlyNamesThatStayInTheFolder) {
  EXPECT_EQ(IsFileNamePart(GetParam().first), GetParam().second) << testing::PrintToString(GetParam().first);
}

// Empty names, names made only of dots, a trailing dot, and longer words that merely start like
// device names pass. Separators, a drive colon, wildcards, quotes, control characters, "." and
// "..", and device names in any case pass not; the same holds with an extension or with a blank
// before it.
INSTANTIATE_TEST_SUITE_P(Cases, FileNamePart,
                         testing::Values(std::pair{L"Backup_Home", true}, std::pair{L"my backup-2.old", true},
                                         std::pair{L"B\u00FCcher", true}, std::pair{L"", true}, std::pair{L"...", true},
                                         std::pair{L"a.", true}, std::pair{L"console", true}, std::pair{L"com10", true},
                                         std::pair{L".", false}, std::pair{L"..", false}, std::pair{L"..\\x", false},
                                         std::pair{L"a/b", false}, std::pair{L"C:x", false}, std::pair{L"a*", false},
                                         std::pair{L"a?", false}, std::pair{L"a\"b", false}, std::pair{L"<a>", false},
                                         std::pair{L"a|b", false}, std::pair{L"a\tb", false}, std::pair{L"a\nb", false},
                                         std::pair{L"CON", false}, std::pair{L"nul", false}, std::pair{L"Com1", false},
                                         std::pair{L"lpt9.txt", false}, std::pair{L"aux .x", false},
                                         std::pair{L"prn", false}));
