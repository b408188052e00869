#include <gtest/gtest.h>

#include "Quorvel.BatchText.h"

TEST(BatchText, TwoScriptLinesGiveFourLinesEndedByCrLf) {
  EXPECT_EQ(BatchFileContent({L"kopia snapshot create .", L"echo done"}),
            "@echo off\r\nkopia snapshot create .\r\necho done\r\n\r\n");
}

TEST(BatchText, AnEmptyScriptStillGivesTheFrame) { EXPECT_EQ(BatchFileContent({}), "@echo off\r\n\r\n"); }

TEST(BatchText, LinesAreWrittenAsUtf8WithEveryOtherCharacterKept) {
  // A script typed in the editor is split at CR; the LF that followed stays with the next line.
  EXPECT_EQ(BatchFileContent({L"cd B\u00FCcher", L"\necho\tdone"}),
            "@echo off\r\ncd B\xC3\xBC"
            "cher\r\n\necho\tdone\r\n\r\n");
}

TEST(BatchText, TheParametersQuoteTheWholeCommandOnceMore) {
  EXPECT_EQ(BatchFileParameters(L"C:\\Users\\Ann & Bob (Home)\\Temp\\tmp5A3F.tmp.cmd"),
            L"/c \"\"C:\\Users\\Ann & Bob (Home)\\Temp\\tmp5A3F.tmp.cmd\"\"");
}

// A user name, and so the temporary folder, may hold one "%": nothing can expand from it.
TEST(BatchText, ASinglePercentSignIsHandedOn) {
  EXPECT_EQ(BatchFileParameters(L"C:\\Users\\50%off\\Temp\\tmp1.tmp.cmd"),
            L"/c \"\"C:\\Users\\50%off\\Temp\\tmp1.tmp.cmd\"\"");
}

class BatchParametersRefused : public testing::TestWithParam<const wchar_t*> {};

TEST_P(BatchParametersRefused, NamesTheInterpreterWouldChange) {
  EXPECT_THROW(BatchFileParameters(GetParam()), EArgumentException);
}

INSTANTIATE_TEST_SUITE_P(Names, BatchParametersRefused,
                         testing::Values(L"", L"C:\\Users\\%USERNAME%\\tmp1.tmp.cmd", L"C:\\100%\\a%b\\tmp1.tmp.cmd",
                                         L"C:\\a\"b\\tmp1.tmp.cmd", L"C:\\a\nb\\tmp1.tmp.cmd"));
