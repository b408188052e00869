/*
 * Checks Format's directives against a table of templates, arguments and expected text. Separate
 * tests check that the user's decimal separator is used and that an argument of the wrong kind, a
 * missing argument or a malformed directive raises EFormatError.
 */
#include <gtest/gtest.h>

#include "Format.h"

struct FormatCase {
  const wchar_t* Template;
  std::vector<FormatArg> Args;
  const wchar_t* Expected;
};

class FormatTable : public testing::TestWithParam<FormatCase> {};

// Format takes a braced list, so the vector is spread out by its size. The tables here hold at
// most two arguments; with more than three, only the first three would be passed.
std::wstring FormatVector(const std::wstring& templ, const std::vector<FormatArg>& args) {
  switch (args.size()) {
    case 0: return Format(templ, {});
    case 1: return Format(templ, {args[0]});
    case 2: return Format(templ, {args[0], args[1]});
    default: return Format(templ, {args[0], args[1], args[2]});
  }
}

TEST_P(FormatTable, WritesTheDirectiveAsTheTemplatesExpect) {
  const auto& c = GetParam();
  EXPECT_EQ(FormatVector(c.Template, c.Args), c.Expected);
}

// Examples traced from the rows: %x writes upper-case hex, and -1 shows as its 32-bit pattern
// FFFFFFFF. A width pads with spaces, so "%16x" of 5 gives fifteen spaces and "5", and "%-4s" pads
// on the right. Precision on %d pads with zeros after the sign, so "%.4d" of -5 gives "-0005".
// "%%" writes one percent sign.
INSTANTIATE_TEST_SUITE_P(
    Directives, FormatTable,
    testing::Values(FormatCase{L"%s and %s", {L"a", std::wstring(L"b")}, L"a and b"},
                    FormatCase{L"%d records found", {42}, L"42 records found"}, FormatCase{L"%d", {-7}, L"-7"},
                    FormatCase{L"%x", {255u}, L"FF"}, FormatCase{L"0x%16x:", {5u}, L"0x               5:"},
                    FormatCase{L"0x%16x:", {0xC000013Au}, L"0x        C000013A:"}, FormatCase{L"%x", {-1}, L"FFFFFFFF"},
                    FormatCase{L"%0.2d:%0.2d", {5, 12}, L"05:12"}, FormatCase{L"%.4d", {-5}, L"-0005"},
                    FormatCase{L"%1.2f s", {3.14159}, L"3.14 s"}, FormatCase{L"%3.2f", {0.5}, L"0.50"},
                    FormatCase{L"%-4s|", {L"ab"}, L"ab  |"}, FormatCase{L"%4s|", {L"ab"}, L"  ab|"},
                    FormatCase{L"100%%", {}, L"100%"}, FormatCase{L"%u", {4294967295u}, L"4294967295"}));

// The separator is set back before the check, so a failed expectation cannot leave the shared
// setting changed for later tests.
TEST(Format, UsesTheUsersDecimalSeparator) {
  FormatSettings().DecimalSeparator = L',';
  const auto text = Format(L"%1.2f", {2.5});
  FormatSettings().DecimalSeparator = L'.';
  EXPECT_EQ(text, L"2,50");
}

struct BadTemplate {
  const wchar_t* Template;
  std::vector<FormatArg> Args;
};

class FormatRejects : public testing::TestWithParam<BadTemplate> {};

TEST_P(FormatRejects, AnArgumentOfTheWrongKindOrMissing) {
  EXPECT_THROW(FormatVector(GetParam().Template, GetParam().Args), EFormatError);
}

// Text for %d, an integer for %s or %f, a double for %x, a second %s with one argument, a lone "%"
// and the unknown "%q" must each raise.
INSTANTIATE_TEST_SUITE_P(Mismatches, FormatRejects,
                         testing::Values(BadTemplate{L"%d", {L"text"}}, BadTemplate{L"%s", {3}},
                                         BadTemplate{L"%f", {3}}, BadTemplate{L"%x", {2.0}},
                                         BadTemplate{L"%s %s", {L"one"}}, BadTemplate{L"%", {}},
                                         BadTemplate{L"%q", {1}}));
