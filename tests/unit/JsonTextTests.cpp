// The reader of the log's event data: hostile text from any program that writes the file
// gives no elements, never a crash.
#include <gtest/gtest.h>

#include <string>

#include "JsonText.h"

namespace {

// One case holds the text to read and the elements it must give. An empty Items stands both for
// "[]" and for every rejected text, so these two outcomes cannot be told apart here.
struct TJsonCase {
  // The suite's name generator turns this into the test's name, so it must stay unique and contain
  // only letters and digits.
  const char* Name;
  std::wstring Text;
  TStringArray Items;
};

class JsonArrayItemsOf : public testing::TestWithParam<TJsonCase> {};

TEST_P(JsonArrayItemsOf, AreTheArrayElementsOrNoneForAnyOtherText) {
  EXPECT_EQ(JsonArrayItems(GetParam().Text), GetParam().Items);
}

// String elements come back decoded and other values as their raw text. One fault anywhere drops
// the whole array, not just the faulty element: in "UnknownEscape" the JSON text is
// ["C:\job.exe"], and \j is no escape. The 100000-deep nesting must also give none.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonArrayItemsOf,
    testing::Values(TJsonCase{"EmptyArray", L"[]", {}},
                    TJsonCase{"LauncherPath", L"[\"C:\\\\Program Files\\\\job.exe\"]", {L"C:\\Program Files\\job.exe"}},
                    TJsonCase{"EveryEscape", L"[\"a\\\"b\\/c\\b\\t\\n\\f\\r\\u00e4\"]", {L"a\"b/c\b\t\n\f\rä"}},
                    TJsonCase{"TwoStringsAndBlanks", L" [ \"a\" ,\r\n\"b\" ] ", {L"a", L"b"}},
                    TJsonCase{"OtherValuesAsWritten",
                              L"[1.5e3,true,null,[1,2],{\"k\":\"v\"},\"x\"]",
                              {L"1.5e3", L"true", L"null", L"[1,2]", L"{\"k\":\"v\"}", L"x"}},
                    TJsonCase{"SkipRowPlainText", L"Skipped by user", {}}, TJsonCase{"EmptyText", L"", {}},
                    TJsonCase{"ObjectAtTop", L"{\"a\":\"b\"}", {}}, TJsonCase{"StringAtTop", L"\"C:\\\\job.exe\"", {}},
                    TJsonCase{"Unterminated", L"[\"C:\\\\job.exe\"", {}},
                    TJsonCase{"UnterminatedString", L"[\"abc", {}}, TJsonCase{"TrailingComma", L"[\"a\",]", {}},
                    TJsonCase{"TextAfterArray", L"[\"a\"] [\"b\"]", {}},
                    TJsonCase{"UnknownEscape", L"[\"C:\\job.exe\"]", {}},
                    TJsonCase{"ShortUnicodeEscape", L"[\"\\u00\"]", {}},
                    TJsonCase{"RawLineBreakInString", L"[\"a\nb\"]", {}}, TJsonCase{"BadNumber", L"[01]", {}},
                    TJsonCase{"HostileNesting", std::wstring(100000, L'[') + std::wstring(100000, L']'), {}}),
    [](const testing::TestParamInfo<TJsonCase>& test) { return test.param.Name; });

}  // namespace
