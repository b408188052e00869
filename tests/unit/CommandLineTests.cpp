/*
 * Tests the command-line parser and its validator on explicit argument lists with a real utility.
 * They cover defaults, the accepted switch forms, where parsing stops, how out-of-range delays are
 * clamped, the password rule for monitoring, which validator rule reports first, and the order of
 * null checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Quorvel.CommandLine.h"
#include "Quorvel.UtilityFunctions.h"

namespace {

// Builds a new utility with its own error handler on each call.
std::shared_ptr<IUtility> RealUtility() { return std::make_shared<TUtility>(std::make_shared<TErrorHandler>()); }

TCommandLine Parse(const std::vector<std::wstring>& arguments) { return TCommandLine(RealUtility(), arguments); }

}  // namespace

// Switches default to false, texts to empty, and the delay to -1 when it is not given.
TEST(CommandLine, DefaultsWithoutArguments) {
  auto line = Parse({});
  EXPECT_EQ(line.GetParameter(L"config"), Variant(false));
  EXPECT_EQ(line.GetParameter(L"monitor"), Variant(false));
  EXPECT_EQ(line.GetParameter(L"localconfig"), Variant(false));
  EXPECT_EQ(line.GetParameter(L"show"), Variant(false));
  EXPECT_EQ(line.GetParameter(L"exec"), Variant(std::wstring()));
  EXPECT_EQ(line.GetParameter(L"password"), Variant(std::wstring()));
  EXPECT_EQ(line.GetParameter(L"delay"), Variant(int32_t(-1)));
}

struct SwitchCase {
  std::vector<std::wstring> Arguments;
  const wchar_t* Name;
  Variant Expected;
};

class SwitchForms : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchForms, SetTheirProperty) {
  auto line = Parse(GetParam().Arguments);
  EXPECT_EQ(line.GetParameter(GetParam().Name), GetParam().Expected);
}

// A switch may start with /, - or --, and its value follows the first : or =, so "a=b" and "a:b"
// keep the later sign. Switch names match in any case, while values keep their case.
INSTANTIATE_TEST_SUITE_P(
    Forms, SwitchForms,
    testing::Values(SwitchCase{{L"/EXEC:Backup1"}, L"exec", std::wstring(L"Backup1")},
                    SwitchCase{{L"--exec=My Job"}, L"exec", std::wstring(L"My Job")},
                    SwitchCase{{L"-exec:a=b"}, L"exec", std::wstring(L"a=b")},
                    SwitchCase{{L"/exec=a:b"}, L"exec", std::wstring(L"a:b")},
                    SwitchCase{{L"/delay=30"}, L"delay", int32_t(30)},
                    SwitchCase{{L"/delay:-2"}, L"delay", int32_t(-2)}, SwitchCase{{L"/Monitor"}, L"monitor", true},
                    SwitchCase{{L"/localconfig"}, L"localconfig", true}, SwitchCase{{L"/show"}, L"show", true},
                    SwitchCase{{L"/password:Ab1234"}, L"password", std::wstring(L"Ab1234")},
                    // Parsing stops at the first element it does not accept.
                    SwitchCase{{L"/delay:abc", L"/monitor"}, L"monitor", false},
                    SwitchCase{{L"/delay:abc", L"/monitor"}, L"delay", int32_t(-1)},
                    SwitchCase{{L"/config", L"word", L"/monitor"}, L"config", true},
                    SwitchCase{{L"/config", L"word", L"/monitor"}, L"monitor", false},
                    SwitchCase{{L"/config:yes", L"/monitor"}, L"config", false},
                    SwitchCase{{L"/unknown", L"/config"}, L"config", false},
                    // Beyond 32 bits a delay is kept at the range's end, for the validator to refuse.
                    SwitchCase{{L"/delay:99999999999", L"/config"}, L"config", true},
                    SwitchCase{{L"/delay:99999999999"}, L"delay", int32_t(INT32_MAX)},
                    SwitchCase{{L"/delay:-99999999999"}, L"delay", int32_t(INT32_MIN)}));

// Lookup by name in code is case-sensitive, unlike the switches on the command line, so "Exec"
// throws with the name in its text.
TEST(CommandLine, UnknownParameterNameIsAnErrorNamingIt) {
  auto line = Parse({});
  try {
    line.GetParameter(L"Exec");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), L"Parameter Exec not found in command line parser implementation.");
  }
}

TEST(CommandLine, RejectsAMissingUtility) {
  EXPECT_THROW(TCommandLine(nullptr, std::vector<std::wstring>{}), EArgumentNullException);
}

// Monitoring needs both /monitor and a password that meets the rule; "secret" has no capital and
// no digit.
TEST(CommandLine, IsMonitoringNeedsAGoodPassword) {
  EXPECT_TRUE(Parse({L"/monitor", L"/password:Secret1"}).IsMonitoring());
  EXPECT_FALSE(Parse({L"/monitor", L"/password:secret"}).IsMonitoring());
  EXPECT_FALSE(Parse({L"/password:Secret1"}).IsMonitoring());
}

struct RuleCase {
  std::vector<std::wstring> Arguments;
  const wchar_t* Message;
};

class ValidatorRules : public testing::TestWithParam<RuleCase> {};

// Only the first broken rule's message is returned, and it is empty when none is broken.
TEST_P(ValidatorRules, TheFirstBrokenRuleGivesTheMessage) {
  auto utility = RealUtility();
  TCommandLineValidator validator(std::make_shared<TCommandLine>(utility, GetParam().Arguments), utility);
  EXPECT_EQ(validator.GetCommandLineErrorString(), GetParam().Message);
}

const wchar_t* const Rule1 =
    L"The /exec and /monitor options are mutually exclusive. If both options are specified, /exec:<AppId> has "
    L"priority.";
const wchar_t* const Rule2 = L"The monitoring function needs a password, none given";
const wchar_t* const Rule3 =
    L"Passwords need 6 characters with at least one lowercase and uppercase letter and one digit.";
const wchar_t* const Rule4 = L"You cannot use the /exec: parameter along with /config";
// The same 214748364 bound as the post-exit delay in the configuration validator.
const wchar_t* const DelayRule = L"The /delay option must not be greater than 214748364 seconds.";

// The exec/monitor clash is reported first, even when /config is also given. A missing password
// comes before a weak one. A delay beyond 32 bits is clamped to INT32_MAX and refused, while
// -99999999999 is clamped to INT32_MIN and passes.
INSTANTIATE_TEST_SUITE_P(
    Order, ValidatorRules,
    testing::Values(
        RuleCase{{}, L""}, RuleCase{{L"/exec:a", L"/monitor"}, Rule1},
        RuleCase{{L"/exec:x", L"/monitor", L"/config"}, Rule1}, RuleCase{{L"/monitor"}, Rule2},
        RuleCase{{L"/monitor", L"/password:weak"}, Rule3}, RuleCase{{L"/monitor", L"/password:Strong1"}, L""},
        RuleCase{{L"/config", L"/exec:x"}, Rule4}, RuleCase{{L"/monitor", L"/config", L"/password:Strong1"}, L""},
        RuleCase{{L"/exec:x", L"/delay:5"}, L""}, RuleCase{{L"/exec:x", L"/delay:214748364"}, L""},
        RuleCase{{L"/exec:x", L"/delay:214748365"}, DelayRule}, RuleCase{{L"/exec:x", L"/delay:2147483647"}, DelayRule},
        RuleCase{{L"/exec:x", L"/delay:2147483648"}, DelayRule},
        RuleCase{{L"/exec:x", L"/delay:99999999999"}, DelayRule}, RuleCase{{L"/exec:x", L"/delay:-99999999999"}, L""}));

// The command line is checked before the utility, so with both null the exception names
// CommandLine.
TEST(CommandLineValidator, RejectsMissingServicesInOrder) {
  try {
    TCommandLineValidator(nullptr, nullptr);
    FAIL();
  } catch (const EArgumentNullException& e) {
    EXPECT_EQ(e.ParameterName(), L"CommandLine");
  }
  try {
    TCommandLineValidator(std::make_shared<TCommandLine>(RealUtility(), std::vector<std::wstring>{}), nullptr);
    FAIL();
  } catch (const EArgumentNullException& e) {
    EXPECT_EQ(e.ParameterName(), L"Utility");
  }
}
