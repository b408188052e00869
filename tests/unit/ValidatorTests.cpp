/*
 * Exercises TValidator and its rules against contexts of string keys and values: which rules fail
 * on missing or bad values, the exact texts they return, and how TValidationContext handles keys.
 * ContextWith fills a fresh context pair by pair, so each test states exactly which keys exist. A
 * key left out reads as an empty string, and several cases rely on that. The delay range check
 * DelayOutOfRangeMessage is tested here too, with the bounds it reports.
 */
#include <gtest/gtest.h>

#include "Quorvel.Validator.h"
#include "TestFolder.h"

namespace {

std::shared_ptr<IValidationContext> ContextWith(std::initializer_list<std::pair<std::wstring, std::wstring>> values) {
  auto context = std::make_shared<TValidationContext>();
  // Add throws on a repeated key, so the pairs passed in must have distinct keys.
  for (const auto& [key, value] : values) context->Add(key, value);
  return context;
}

const std::vector<std::wstring> Methods{L"emByProcessId", L"emByProcessName", L"emByProcessPath"};

}  // namespace

TEST(Validator, AnEmptyContextFailsOnlyTheNotEmptyAndInListRules) {
  TValidator validator;
  validator.AddRule(std::make_shared<TFileExistsValidationRule>(L"exeFile"));
  validator.AddRule(std::make_shared<TStringNotEmptyValidationRule>(L"script"));
  validator.AddRule(std::make_shared<TDirectoryExistsValidationRule>(L"exePath"));
  validator.AddRule(std::make_shared<TStringIsInListValidationRule>(L"monitor_method", Methods));
  // The file and directory rules give no message for a missing key. Messages come in the order the
  // rules were added, and the in-list message does not name its variable.
  EXPECT_EQ(validator.Validate(std::make_shared<TValidationContext>()),
            (TStrings{L"The configuration variable \"script\" must not be empty.",
                      L"The configuration variable must be one of: [emByProcessId|emByProcessName|emByProcessPath]"}));
}

TEST(Validator, NoRulesNoMessagesAndRepeatedRulesRunRepeatedly) {
  TValidator validator;
  EXPECT_TRUE(validator.Validate(std::make_shared<TValidationContext>()).empty());
  const auto rule = std::make_shared<TStringNotEmptyValidationRule>(L"k");
  validator.AddRule(rule);
  validator.AddRule(rule);
  // The same rule object added twice runs twice and reports twice; nothing removes duplicates.
  EXPECT_EQ(validator.Validate(std::make_shared<TValidationContext>()).size(), 2u);
}

TEST(Validator, FilesAndDirectoriesAreNotInterchangeable) {
  TTestFolder folder;
  WriteBytes(folder / L"tool.exe", "");
  const auto context = ContextWith({{L"file", folder / L"tool.exe"}, {L"dir", folder.Path()}});
  EXPECT_EQ(TFileExistsValidationRule(L"file").Validate(context), L"");
  EXPECT_EQ(TDirectoryExistsValidationRule(L"dir").Validate(context), L"");
  // A directory fails the file rule and a file fails the directory rule. Each message quotes the
  // path and names the variable.
  EXPECT_EQ(TFileExistsValidationRule(L"dir").Validate(context),
            L"The file \"" + folder.Path() + L"\" in the configuration variable dir does not exist.");
  EXPECT_EQ(TDirectoryExistsValidationRule(L"file").Validate(context),
            L"The directory \"" + (folder / L"tool.exe") + L"\" in the configuration variable file does not exist.");
}

class NotEmpty : public testing::TestWithParam<std::pair<std::wstring, bool>> {};

TEST_P(NotEmpty, TrimsOnlyLineBreaksTabsAndSpaces) {
  const auto message = TStringNotEmptyValidationRule(L"script").Validate(ContextWith({{L"script", GetParam().first}}));
  EXPECT_EQ(message.empty(), GetParam().second);
}

// Only blanks, tabs, CR and LF are trimmed: a no-break space or a vertical tab on its own counts
// as content.
INSTANTIATE_TEST_SUITE_P(Cases, NotEmpty,
                         testing::Values(std::pair{L"", false}, std::pair{L" \t\r\n \r\n", false},
                                         std::pair{L" \t x \r\n", true}, std::pair{L"\u00A0", true},
                                         std::pair{L"\v", true}));

TEST(Validator, AtMostFailsOnlyOnANumberAboveTheMaximum) {
  const TIntegerAtMostValidationRule rule(L"post_exit_delay", 10);
  const std::wstring refused = L"The configuration variable \"post_exit_delay\" must not be greater than 10.";
  // Only a number above 10 fails, even one beyond 32 bits. An empty text, a negative number of any
  // size and a number with trailing letters all pass.
  const std::pair<const wchar_t*, bool> cases[] = {{L"10", false},           {L"-5", false},         {L"11", true},
                                                   {L"2147483648", true},    {L"99999999999", true}, {L"", false},
                                                   {L"-99999999999", false}, {L"10s", false}};
  for (const auto& [value, fails] : cases)
    EXPECT_EQ(TIntegerAtMostValidationRule(rule).Validate(ContextWith({{L"post_exit_delay", value}})),
              fails ? refused : L"")
        << value;
}

// The editor, the settings window and the settings file refuse with it what a delay field
// cannot hold; a text that is no number is not its business.
TEST(Validator, ADelayOutOfRangeIsRefusedAboveTheCountdownAndBelowA32BitNumber) {
  const std::wstring tooLong = L"The configuration variable \"delay\" must not be greater than 214748364.";
  const std::wstring tooSmall = L"The configuration variable \"delay\" must not be less than -2147483648.";
  // The upper bound is 214748364 and the lower one is -2147483648. A text that is no number, or is
  // empty, gives no message.
  const std::pair<const wchar_t*, std::wstring> cases[] = {{L"214748364", L""},
                                                           {L"214748365", tooLong},
                                                           {L"2147483647", tooLong},
                                                           {L"2147483648", tooLong},
                                                           {L"99999999999", tooLong},
                                                           {L"0", L""},
                                                           {L"-5", L""},
                                                           {L"-2147483648", L""},
                                                           {L"-2147483649", tooSmall},
                                                           {L"-99999999999", tooSmall},
                                                           {L"abc", L""},
                                                           {L"", L""}};
  for (const auto& [value, refusal] : cases) EXPECT_EQ(DelayOutOfRangeMessage(L"delay", value), refusal) << value;
}

TEST(Validator, InListComparesExactly) {
  TStringIsInListValidationRule rule(L"m", Methods);
  EXPECT_EQ(rule.Validate(ContextWith({{L"m", L"emByProcessName"}})), L"");
  // A difference in case or a trailing blank both count as a mismatch.
  EXPECT_NE(rule.Validate(ContextWith({{L"m", L"emByprocessName"}})), L"");
  EXPECT_NE(rule.Validate(ContextWith({{L"m", L"emByProcessName "}})), L"");
  TStringIsInListValidationRule none(L"m", {});
  // An empty list accepts nothing, and its message shows empty brackets.
  EXPECT_EQ(none.Validate(ContextWith({{L"m", L""}})), L"The configuration variable must be one of: []");
  // A missing key reads as an empty string, which an empty entry in the list accepts.
  EXPECT_EQ(TStringIsInListValidationRule(L"m", {L""}).Validate(std::make_shared<TValidationContext>()), L"");
}

TEST(Validator, AKeyIsAddedOnce) {
  TValidationContext context;
  context.Add(L"k", L"first");
  // A second Add of the same key throws and keeps the first value.
  EXPECT_THROW(context.Add(L"k", L"second"), Exception);
  EXPECT_EQ(context.GetValue(L"k"), L"first");
  // Keys are case-sensitive: "K" is not found and reads as empty.
  EXPECT_EQ(context.GetValue(L"K"), L"");
}
