/*
 * Checks the text forms the log writes: values as a compact JSON array of strings, and elapsed
 * seconds as numbers using the user's decimal separator.
 */
#include <gtest/gtest.h>

#include "Quorvel.LogText.h"

struct JsonCase {
  const wchar_t* Value;
  const wchar_t* Json;
};

class JsonEscaping : public testing::TestWithParam<JsonCase> {};

// Only quote, backslash, slash and \b \t \n \f \r get escapes. Other control characters such as
// \x01 and \x1f, and non-ASCII text including a surrogate pair, are copied unchanged.
TEST_P(JsonEscaping, EscapesOnlyTheFixedCharacters) {
  EXPECT_EQ(ValuesToJson({GetParam().Value}), GetParam().Json) << GetParam().Value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonEscaping,
    testing::Values(JsonCase{L"plain", L"[\"plain\"]"}, JsonCase{L"", L"[\"\"]"},
                    JsonCase{L"say \"hi\"", L"[\"say \\\"hi\\\"\"]"},
                    JsonCase{L"C:\\Program Files\\app.exe", L"[\"C:\\\\Program Files\\\\app.exe\"]"},
                    JsonCase{L"a/b", L"[\"a\\/b\"]"}, JsonCase{L"\b\t\n\f\r", L"[\"\\b\\t\\n\\f\\r\"]"},
                    JsonCase{L"\x01\x1f", L"[\"\x01\x1f\"]"},
                    JsonCase{L"B\u00e4ck \u20ac \U0001F600", L"[\"B\u00e4ck \u20ac \U0001F600\"]"}));

TEST(ValuesToJson, ArraysHaveNoBlanks) {
  EXPECT_EQ(ValuesToJson({}), L"[]");
  EXPECT_EQ(ValuesToJson({L"a", L"b c"}), L"[\"a\",\"b c\"]");
}

struct FloatCase {
  double Value;
  wchar_t Separator;
  const wchar_t* Text;
};

class FloatText : public testing::TestWithParam<FloatCase> {};

// Output has 15 significant digits, so 0.1 + 0.2 gives "0.3" and 12.345678901234567 gives
// "12.3456789012346". Exponent form, with an upper-case E and no plus sign, is used from 1e15 up
// and below 0.00001. The separator also replaces the point in the mantissa.
TEST_P(FloatText, GeneralFormWith15Digits) {
  EXPECT_EQ(FloatToText(GetParam().Value, GetParam().Separator), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatText,
    testing::Values(FloatCase{1.5, L'.', L"1.5"}, FloatCase{1.5, L',', L"1,5"}, FloatCase{2, L'.', L"2"},
                    FloatCase{0, L'.', L"0"}, FloatCase{0.1 + 0.2, L'.', L"0.3"}, FloatCase{-2.25, L',', L"-2,25"},
                    FloatCase{12.345678901234567, L'.', L"12.3456789012346"},
                    FloatCase{999999999999999, L'.', L"999999999999999"}, FloatCase{1e15, L'.', L"1E15"},
                    FloatCase{123456789012345678.0, L',', L"1,23456789012346E17"}, FloatCase{0.00001, L'.', L"0.00001"},
                    FloatCase{1e-6, L'.', L"1E-6"}, FloatCase{3723.0625, L'.', L"3723.0625"}));
