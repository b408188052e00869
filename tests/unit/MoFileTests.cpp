/*
 * Tests the catalogue reader TMoFile on byte images that MoBytes builds from one fixed list of
 * German entries. The tests cover lookups in both byte orders, the exact-match rules, the count of
 * translated messages, the charset check on the header entry, and the refusal of damaged images.
 * Each case builds a fresh TMoFile from bytes and Path. Refusals must arrive as EMoFileError,
 * whose Message() embeds Path. The damage cases overwrite 32-bit header words with PutWord at
 * fixed offsets before the image is read.
 */
#include <gtest/gtest.h>

#include "MoBuilder.h"
#include "MoFile.h"

namespace {

using namespace std::string_literals;

// Handed to every TMoFile next to the bytes; both expected error texts are built from this value,
// so it must match what the reader puts into its messages.
const std::wstring Path = L"C:\\Program\\locale\\de\\LC_MESSAGES\\default.mo";
// Every structural damage case expects this exact text; a charset refusal has a different text.
const std::wstring InvalidMessage = L"This file is not a valid GNU gettext mo file: " + Path;

// The list holds six entries: the header under the empty msgid, three translated singulars, one
// with an empty translation, and a plural whose msgid and msgstr each hold two NUL-separated
// forms. The s-suffix keeps the embedded NUL, which would otherwise end a plain char literal.
std::vector<MoEntry> GermanEntries() {
  // The UTF-8 bytes of U+00DC are split into their own literal because a hex escape is greedy:
  // "\x9Cb" would swallow the following 'b' as a further hex digit.
  return {{"", Utf8Header},
          {"Protocols", "Protokolle"},
          {"Skipped by user",
           "\xC3\x9C"
           "bersprungen durch Benutzer"},
          {"Error Code 0x%16x:\n%s", "Fehlercode 0x%16x:\n%s"},
          {"Untranslated", ""},
          {"%d file\0%d files"s, "%d Datei\0%d Dateien"s}};
}

}  // namespace

// The parameter goes to MoBytes as the byte-order flag; the naming lambda shows that true means
// big-endian.
class ByteOrders : public testing::TestWithParam<bool> {};

TEST_P(ByteOrders, ReadTheSameTranslations) {
  // The constructor gets no byte-order argument, so the same lookups must succeed whichever word
  // order the image uses.
  const TMoFile catalogue(MoBytes(GermanEntries(), GetParam()), Path);
  EXPECT_EQ(catalogue.Find(L"Protocols"), L"Protokolle");
  // The msgstr is stored as UTF-8 bytes, but Find must return it decoded into the wide string
  // shown.
  EXPECT_EQ(catalogue.Find(L"Skipped by user"), L"\u00DCbersprungen durch Benutzer");
  EXPECT_EQ(catalogue.Find(L"Error Code 0x%16x:\n%s"), L"Fehlercode 0x%16x:\n%s");
}

INSTANTIATE_TEST_SUITE_P(MoFile, ByteOrders, testing::Values(false, true),
                         [](const auto& test) { return test.param ? "BigEndian" : "LittleEndian"; });

// Expected set to nullopt means Find must report no translation at all, not return an empty
// string.
struct MatchCase {
  const wchar_t* Msgid;
  std::optional<std::wstring> Expected;
};

class ExactMatching : public testing::TestWithParam<MatchCase> {};

TEST_P(ExactMatching, OnlyTheSameTextCharacterForCharacter) {
  const TMoFile catalogue(MoBytes(GermanEntries()), Path);
  // Comparing the optional result directly tells absence apart from an empty translation.
  EXPECT_EQ(catalogue.Find(GetParam().Msgid), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(MoFile, ExactMatching,
                         testing::Values(MatchCase{L"Protocols", L"Protokolle"}, MatchCase{L"protocols", std::nullopt},
                                         MatchCase{L"Protocols ", std::nullopt}, MatchCase{L"Protocol", std::nullopt},
                                         // The error dialog's template has LF followed by CR: it stays English.
                                         MatchCase{L"Error Code 0x%16x:\n\r%s", std::nullopt},
                                         MatchCase{L"Error Code 0x%16x:\n%s", L"Fehlercode 0x%16x:\n%s"},
                                         // An empty translation is no translation.
                                         MatchCase{L"Untranslated", std::nullopt},
                                         // The header is not a message.
                                         MatchCase{L"", std::nullopt},
                                         // A plural entry answers for its first form.
                                         MatchCase{L"%d file", L"%d Datei"}));

// Four of the six entries count: the header (empty msgid) and "Untranslated" (empty msgstr) are
// left out, and the plural counts once.
TEST(MoFile, CountsTheMessagesWithTranslation) { EXPECT_EQ(TMoFile(MoBytes(GermanEntries()), Path).Count(), 4u); }

// Name becomes the test name; Accepted chooses between checking a successful lookup and checking
// the charset error.
struct CharsetCase {
  const char* Name;
  std::vector<MoEntry> Entries;
  bool Accepted;
};

class Charsets : public testing::TestWithParam<CharsetCase> {};

TEST_P(Charsets, OnlyAUtf8HeaderIsAccepted) {
  const std::string bytes = MoBytes(GetParam().Entries);
  if (GetParam().Accepted) {
    EXPECT_EQ(TMoFile(bytes, Path).Find(L"Protocols"), L"Protokolle");
    return;
  }
  // The constructor itself must throw; FAIL is reached only if it returned normally.
  try {
    TMoFile catalogue(bytes, Path);
    FAIL() << "accepted";
  } catch (const EMoFileError& error) {
    // This message differs from InvalidMessage, so a charset refusal can be told apart from a
    // damaged file.
    EXPECT_EQ(error.Message(), L"The translation catalogue " + Path + L" does not declare the UTF-8 character set");
  }
}

// Both the key and the charset value are matched without regard to case, and a header without a
// final newline is accepted. A charset named outside Content-Type, no charset at all, a missing
// header entry, and even a catalogue with no entries are all refused with the charset message, not
// the damage message.
INSTANTIATE_TEST_SUITE_P(
    MoFile, Charsets,
    testing::Values(
        CharsetCase{"Utf8", {{"", Utf8Header}, {"Protocols", "Protokolle"}}, true},
        CharsetCase{
            "LowerCaseUtf8", {{"", "content-type: text/plain; charset=utf-8\n"}, {"Protocols", "Protokolle"}}, true},
        CharsetCase{"Utf8LastLine",
                    {{"", "Language: de\nContent-Type: text/plain; charset=UTF-8"}, {"Protocols", "Protokolle"}},
                    true},
        CharsetCase{
            "Latin1", {{"", "Content-Type: text/plain; charset=ISO-8859-1\n"}, {"Protocols", "Protokolle"}}, false},
        CharsetCase{"Utf16", {{"", "Content-Type: text/plain; charset=UTF-16\n"}, {"Protocols", "Protokolle"}}, false},
        CharsetCase{"CharsetOutsideContentType", {{"", "X-Note: charset=UTF-8\n"}, {"Protocols", "Protokolle"}}, false},
        CharsetCase{"NoCharset", {{"", "Language: de\n"}, {"Protocols", "Protokolle"}}, false},
        CharsetCase{"NoHeader", {{"Protocols", "Protokolle"}}, false}, CharsetCase{"Empty", {}, false}),
    [](const auto& test) { return test.param.Name; });

// Damage receives a valid image by value and returns the altered copy.
struct DamageCase {
  const char* Name;
  std::string (*Damage)(std::string bytes);
};

class DamagedFiles : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFiles, RaiseTheInvalidFileError) {
  const std::string bytes = GetParam().Damage(MoBytes(GermanEntries()));
  try {
    TMoFile catalogue(bytes, Path);
    FAIL() << "accepted";
  } catch (const EMoFileError& error) {
    EXPECT_EQ(error.Message(), InvalidMessage);
  }
}

// Entry 1 of the originals table is "Protocols"; its length and offset words.
constexpr size_t SecondOriginalLength = OriginalsTable + 8;
// Each table entry is two 32-bit words, length then offset, so entry n starts at OriginalsTable +
// 8n; for n = 1, the offset word is at +12.
constexpr size_t SecondOriginalOffset = OriginalsTable + 12;

// The image is cut to 27 bytes, one short of the seven 32-bit words (28 bytes) that the fixed
// header needs.
INSTANTIATE_TEST_SUITE_P(
    MoFile, DamagedFiles,
    testing::Values(DamageCase{"EmptyFile", [](std::string) { return std::string(); }},
                    DamageCase{"ShorterThanTheHeader", [](std::string b) { return b.substr(0, 27); }},
                    DamageCase{"WrongMagic",
                               [](std::string b) {
                                 // The magic word is at offset 0, so changing its first byte is
                                 // enough to refuse the file.
                                 b[0] = 'X';
                                 return b;
                               }},
                    DamageCase{"TextFile", [](std::string) { return std::string(100, 'a'); }},
                    DamageCase{"LaterMajorRevision",
                               [](std::string b) {
                                 // Word 4 is the revision, with the major number in its upper 16
                                 // bits: 0x00020000 is major 2, which is refused, while
                                 // AcceptsRevisionOne shows that 0x00010001 is read.
                                 PutWord(b, 4, 0x00020000);
                                 return b;
                               }},
                    DamageCase{"OriginalsTableOutside",
                               [](std::string b) {
                                 // Word 12 is the originals table offset; 0xFFFFFFF0 plus even one
                                 // 8-byte entry wraps around in 32-bit arithmetic.
                                 PutWord(b, 12, 0xFFFFFFF0);
                                 return b;
                               }},
                    DamageCase{"TranslationsTableOutside",
                               [](std::string b) {
                                 // Word 16 is the translations table offset; size - 8 leaves room
                                 // for only one entry, fewer than the count requires.
                                 PutWord(b, 16, uint32_t(b.size()) - 8);
                                 return b;
                               }},
                    DamageCase{"CountBeyondTheTables",
                               [](std::string b) {
                                 // Word 8 is the entry count; 0xFFFFFFFF entries of 8 bytes each
                                 // cannot fit in any image.
                                 PutWord(b, 8, 0xFFFFFFFF);
                                 return b;
                               }},
                    DamageCase{"StringOffsetOutside",
                               [](std::string b) {
                                 // The offset now equals the image size, so the 9 bytes of
                                 // "Protocols" would start exactly at the end.
                                 PutWord(b, SecondOriginalOffset, uint32_t(b.size()));
                                 return b;
                               }},
                    DamageCase{"StringOffsetOverflows",
                               [](std::string b) {
                                 // With length 9, the offset 0xFFFFFFFF wraps to 8 in 32 bits, so
                                 // a bounds check done in 32 bits would find the string inside the
                                 // image.
                                 PutWord(b, SecondOriginalOffset, 0xFFFFFFFF);
                                 return b;
                               }},
                    DamageCase{"StringLengthOutside",
                               [](std::string b) {
                                 // The offset stays unchanged, so a length equal to the whole
                                 // image size always ends past the image.
                                 PutWord(b, SecondOriginalLength, uint32_t(b.size()));
                                 return b;
                               }},
                    DamageCase{"Truncated", [](std::string b) { return b.substr(0, b.size() - 10); }}),
    [](const auto& test) { return test.param.Name; });

// Major 1 and minor 1 are accepted; only a later major revision is refused.
TEST(MoFile, AcceptsRevisionOne) {
  std::string bytes = MoBytes(GermanEntries());
  PutWord(bytes, 4, 0x00010001);
  EXPECT_EQ(TMoFile(bytes, Path).Find(L"Protocols"), L"Protokolle");
}
