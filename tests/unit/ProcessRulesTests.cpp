/*
 * Tests the pure helpers used when starting and recognising processes: the subsystem probe of an
 * executable image, command-line assembly, device-prefix removal, folder and file-name splitting,
 * console titles, ASCII upper-casing, image-name matching and success exit codes. Image builds the
 * smallest byte image the probe accepts, and WithHeaderOffset and Truncated spoil it in chosen
 * places. The probe answers true for the console subsystem, false for any other, and nullopt when
 * the bytes do not reach a valid subsystem field.
 */
#include <gtest/gtest.h>

#include "Quorvel.ProcessRules.h"

namespace {

// A minimal image: MZ, the header offset at 0x3C, "PE\0\0" there, and the Subsystem field
// 0x5C bytes after the signature.
std::vector<uint8_t> Image(uint32_t headerOffset, uint16_t subsystem) {
  // The image ends right after the two-byte subsystem field: for offset 0x80 that is 0xDE bytes.
  std::vector<uint8_t> image(headerOffset + 0x5C + 2, 0);
  image[0] = 'M';
  image[1] = 'Z';
  // The header offset is written little-endian; 0x80 gives bytes 80 00 00 00 at 0x3C to 0x3F.
  for (unsigned i = 0; i < 4; ++i) image[0x3C + i] = static_cast<uint8_t>(headerOffset >> (8 * i));
  // The last two signature bytes stay zero from the vector's initial fill, completing "PE\0\0".
  image[headerOffset] = 'P';
  image[headerOffset + 1] = 'E';
  // The subsystem is written little-endian as well; the two bytes together form the whole 16-bit
  // field.
  image[headerOffset + 0x5C] = static_cast<uint8_t>(subsystem);
  image[headerOffset + 0x5D] = static_cast<uint8_t>(subsystem >> 8);
  return image;
}

// Only the offset word changes, so the signature stays at its old place and the probe must follow
// the new, wrong offset.
std::vector<uint8_t> WithHeaderOffset(std::vector<uint8_t> image, uint32_t headerOffset) {
  for (unsigned i = 0; i < 4; ++i) image[0x3C + i] = static_cast<uint8_t>(headerOffset >> (8 * i));
  return image;
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> image, size_t size) {
  image.resize(size);
  return image;
}

struct ProbeCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::optional<bool> console;
};

class ImageProbe : public testing::TestWithParam<ProbeCase> {};

}  // namespace

TEST_P(ImageProbe, TellsConsoleGuiOrNotAnImage) { EXPECT_EQ(IsConsoleImage(GetParam().bytes), GetParam().console); }

// 0x0103 shares its low byte with console, yet counts as not console, so the whole 16-bit field is
// compared. With offset 0x40, the signature starts right after the offset word, at 0x40. The
// truncated images end inside the offset word, before the signature, inside it, before the
// subsystem field, and inside it.
INSTANTIATE_TEST_SUITE_P(
    Images, ImageProbe,
    testing::Values(ProbeCase{"Console", Image(0x80, 3), true}, ProbeCase{"Gui", Image(0x80, 2), false},
                    ProbeCase{"Native", Image(0x80, 1), false},
                    ProbeCase{"HighSubsystemByte", Image(0x80, 0x0103), false},
                    ProbeCase{"SignatureInsideDosHeader", Image(0x40, 3), true}, ProbeCase{"Empty", {}, std::nullopt},
                    ProbeCase{"OneByte", {'M'}, std::nullopt}, ProbeCase{"OnlyMZ", {'M', 'Z'}, std::nullopt},
                    ProbeCase{"ZMInsteadOfMZ",
                              [] {
                                auto i = Image(0x80, 3);
                                std::swap(i[0], i[1]);
                                return i;
                              }(),
                              std::nullopt},
                    ProbeCase{"TextFile", {'@', 'e', 'c', 'h', 'o', ' ', 'o', 'f', 'f'}, std::nullopt},
                    ProbeCase{"EndsInsideHeaderOffset", Truncated(Image(0x80, 3), 0x3E), std::nullopt},
                    ProbeCase{"EndsBeforeSignature", Truncated(Image(0x80, 3), 0x80), std::nullopt},
                    ProbeCase{"EndsInsideSignature", Truncated(Image(0x80, 3), 0x82), std::nullopt},
                    ProbeCase{"EndsBeforeSubsystem", Truncated(Image(0x80, 3), 0x80 + 0x5C), std::nullopt},
                    ProbeCase{"EndsInsideSubsystem", Truncated(Image(0x80, 3), 0x80 + 0x5D), std::nullopt},
                    ProbeCase{"HeaderOffsetBeyondEnd", WithHeaderOffset(Image(0x80, 3), 0x10000), std::nullopt},
                    ProbeCase{"NegativeHeaderOffset", WithHeaderOffset(Image(0x80, 3), 0xFFFFFFF0u), std::nullopt},
                    ProbeCase{"LargestHeaderOffset", WithHeaderOffset(Image(0x80, 3), 0x7FFFFFFFu), std::nullopt},
                    ProbeCase{"WrongSignature",
                              [] {
                                // 0x82 is the third signature byte, which must be zero.
                                auto i = Image(0x80, 3);
                                i[0x82] = 'X';
                                return i;
                              }(),
                              std::nullopt},
                    ProbeCase{"Garbage", std::vector<uint8_t>(4096, 0xA5), std::nullopt}),
    [](const testing::TestParamInfo<ProbeCase>& test) { return std::string(test.param.name); });

TEST(ImageProbe, SubsystemOffsetPointsAtTheFieldAfterTheSignature) {
  // The offset is the signature position plus 0x5C: 0xDC for 0x80, 0x1B8 for 0x100.
  EXPECT_EQ(SubsystemOffset(Image(0x80, 3)), size_t{0x80 + 0x5C});
  EXPECT_EQ(SubsystemOffset(Image(0x100, 2)), size_t{0x100 + 0x5C});
}

TEST(ProcessRules, CommandLineQuotesTheExecutableAndKeepsTheBlank) {
  // The executable is always quoted, and the separating blank is kept even when there are no
  // parameters.
  EXPECT_EQ(ProcessCommandLine(L"C:\\Tools\\app.exe", L"-x 1"), L"\"C:\\Tools\\app.exe\" -x 1");
  EXPECT_EQ(ProcessCommandLine(L"C:\\Tools\\app.exe", L""), L"\"C:\\Tools\\app.exe\" ");
}

TEST(ProcessRules, DevicePrefixesAreLeftOutAsAProcessImagePathHasNone) {
  // Both device prefixes, in backslash or slash form, are removed. "\\?\UNC\", in any case,
  // becomes the leading "\\" of a network path. Plain paths and the bare, too short "\\?" stay as
  // they are.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"\\\\?\\C:\\jobs\\tool.exe", L"C:\\jobs\\tool.exe"},
      {L"\\\\.\\C:\\jobs\\tool.exe", L"C:\\jobs\\tool.exe"},
      {L"//?/C:/jobs/tool.exe", L"C:/jobs/tool.exe"},
      {L"\\\\?\\UNC\\server\\share\\tool.exe", L"\\\\server\\share\\tool.exe"},
      {L"\\\\?\\unc\\server\\share\\tool.exe", L"\\\\server\\share\\tool.exe"},
      {L"\\\\server\\share\\tool.exe", L"\\\\server\\share\\tool.exe"},
      {L"C:\\jobs\\tool.exe", L"C:\\jobs\\tool.exe"},
      {L"\\\\?", L"\\\\?"},
      {L"", L""}};
  for (const auto& [path, expected] : cases) EXPECT_EQ(WithoutDevicePrefix(path), expected);
}

TEST(ProcessRules, FolderAndFileNameSplitAtTheLastBackslashOrColon) {
  // The split point is the last backslash or colon, so "C:tool.exe" splits after the colon and a
  // path ending in a backslash has an empty file name.
  EXPECT_EQ(FolderPart(L"C:\\Tools\\app.exe"), L"C:\\Tools\\");
  EXPECT_EQ(FileNamePart(L"C:\\Tools\\app.exe"), L"app.exe");
  EXPECT_EQ(FolderPart(L"C:tool.exe"), L"C:");
  EXPECT_EQ(FileNamePart(L"C:tool.exe"), L"tool.exe");
  EXPECT_EQ(FolderPart(L"tool.exe"), L"");
  EXPECT_EQ(FileNamePart(L"tool.exe"), L"tool.exe");
  EXPECT_EQ(FolderPart(L"C:\\Tools\\"), L"C:\\Tools\\");
  EXPECT_EQ(FileNamePart(L"C:\\Tools\\"), L"");
  EXPECT_EQ(FolderPart(L""), L"");
}

TEST(ProcessRules, ConsoleTitleIsAnUnsignedTickCount) {
  // The title is a fixed prefix plus the tick count as unsigned decimal; 0x80000000 gives
  // 2147483648 with no sign.
  EXPECT_EQ(ConsoleWindowTitle(0), L"Quorvel_0");
  EXPECT_EQ(ConsoleWindowTitle(12345), L"Quorvel_12345");
  EXPECT_EQ(ConsoleWindowTitle(0x80000000u), L"Quorvel_2147483648");
  EXPECT_EQ(ConsoleWindowTitle(0xFFFFFFFFu), L"Quorvel_4294967295");
}

TEST(ProcessRules, AsciiUpperLeavesOtherLettersAlone) {
  EXPECT_EQ(AsciiUpper(L"backup.exe"), L"BACKUP.EXE");
  // Only a to z are raised: ä and ß stay unchanged.
  EXPECT_EQ(AsciiUpper(L"s\u00e4ge-\u00df.exe"), L"S\u00e4GE-\u00df.EXE");
}

TEST(ProcessRules, ImageNamesMatchByFileNameOrWholeText) {
  // The second argument is already upper-case in every case. A match needs either the whole first
  // text or its file-name part to equal it after ASCII upper-casing, so longer names or a name
  // with a further suffix do not match.
  EXPECT_TRUE(ImageNameMatches(L"backup.exe", L"BACKUP.EXE"));
  EXPECT_TRUE(ImageNameMatches(L"C:\\Apps\\Backup.Exe", L"BACKUP.EXE"));
  EXPECT_TRUE(ImageNameMatches(L"C:\\Apps\\backup.exe", L"C:\\APPS\\BACKUP.EXE"));
  EXPECT_FALSE(ImageNameMatches(L"backup.exe.old", L"BACKUP.EXE"));
  EXPECT_FALSE(ImageNameMatches(L"mybackup.exe", L"BACKUP.EXE"));
  // Only a to z are folded: a name differing in the case of a non-ASCII letter is another name.
  EXPECT_FALSE(ImageNameMatches(L"b\u00e4ckup.exe", L"B\u00c4CKUP.EXE"));
  EXPECT_TRUE(ImageNameMatches(L"b\u00c4ckup.exe", L"B\u00c4CKUP.EXE"));
}

TEST(ProcessRules, SuccessCodesAreZeroAndControlCExit) {
  // Only 0 and the control-C exit status count as success; 1, 259 and 0xC0000005 do not.
  EXPECT_TRUE(IsSuccessExitCode(0));
  EXPECT_TRUE(IsSuccessExitCode(0xC000013Au));
  EXPECT_FALSE(IsSuccessExitCode(1));
  EXPECT_FALSE(IsSuccessExitCode(259));
  EXPECT_FALSE(IsSuccessExitCode(0xC0000005u));
}
