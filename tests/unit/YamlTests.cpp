/*
 * Tests the YAML layer: converting scalar text to integers and booleans, reading parsed documents
 * through nodes with defaults, and emitting built documents back to text. Reading goes
 * TYamlDocument::Parse or Load, then Root, then Value or ItemAt, then a To* call that falls back
 * to its default when the node is absent, not a scalar or not convertible. Writing goes
 * CreateMapping, then AddOrSetValue or AddOrSetMapping on nodes, then Emit. Several tests feed
 * Emit's output back into Parse, so both directions are checked against each other.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TextConv.h"
#include "Yaml.h"

namespace {

TYamlNode RootOf(const std::string& text) { return TYamlDocument::Parse(text).Root(); }

}  // namespace

// An empty value means the text must be rejected; overflow defaults to Saturate, so only the
// wrapping cases name it.
struct IntegerCase {
  std::wstring text;
  std::optional<int32_t> value;
  TIntegerOverflow overflow = TIntegerOverflow::Saturate;
};

class YamlInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(YamlInteger, ConvertsOnlySignedDecimalDigitsAndStopsAtTheRangesEndsOrWraps) {
  EXPECT_EQ(YamlTextToInteger(GetParam().text, GetParam().overflow), GetParam().value);
}

// Saturate clamps to the int32 ends, so "4294967297" gives INT32_MAX. Wrap keeps the value modulo
// 2^32: 4294967301 − 4294967296 = 5, 2147483648 lands on INT32_MIN, and −4294967297 + 2·4294967296
// = 4294967295 reads as −1. Signs, spaces, hex, fractions, units, doubled signs and a character
// outside ASCII are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, YamlInteger,
    testing::Values(
        IntegerCase{L"0", 0}, IntegerCase{L"7", 7}, IntegerCase{L"+7", 7}, IntegerCase{L"-3", -3},
        IntegerCase{L"007", 7}, IntegerCase{L"2147483647", 2147483647}, IntegerCase{L"2147483648", INT32_MAX},
        IntegerCase{L"4294967297", INT32_MAX}, IntegerCase{L"-4294967297", INT32_MIN},
        IntegerCase{L"99999999999999999999", INT32_MAX}, IntegerCase{L"-2147483648", INT32_MIN},
        IntegerCase{L"-2147483649", INT32_MIN}, IntegerCase{L"", std::nullopt}, IntegerCase{L"-", std::nullopt},
        IntegerCase{L"+", std::nullopt}, IntegerCase{L"1.5", std::nullopt}, IntegerCase{L"12abc", std::nullopt},
        IntegerCase{L"0x10", std::nullopt}, IntegerCase{L" 5", std::nullopt}, IntegerCase{L"5 ", std::nullopt},
        IntegerCase{L"10s", std::nullopt}, IntegerCase{L"--5", std::nullopt}, IntegerCase{L"\x0665", std::nullopt},
        IntegerCase{L"4294967301", 5, TIntegerOverflow::Wrap}, IntegerCase{L"-4294967297", -1, TIntegerOverflow::Wrap},
        IntegerCase{L"2147483648", INT32_MIN, TIntegerOverflow::Wrap}, IntegerCase{L"-7", -7, TIntegerOverflow::Wrap},
        IntegerCase{L"1.5", std::nullopt, TIntegerOverflow::Wrap}));

// An empty value means the text is not accepted as a boolean.
struct BooleanCase {
  std::wstring text;
  std::optional<bool> value;
};

class YamlBoolean : public testing::TestWithParam<BooleanCase> {};

TEST_P(YamlBoolean, KnowsOnlyTrueAndFalseInAnyCase) { EXPECT_EQ(YamlTextToBoolean(GetParam().text), GetParam().value); }

// Only "true" and "false" count, in any letter case; the other spellings, digits, empty text and a
// trailing space give no value.
INSTANTIATE_TEST_SUITE_P(Cases, YamlBoolean,
                         testing::Values(BooleanCase{L"true", true}, BooleanCase{L"TRUE", true},
                                         BooleanCase{L"tRuE", true}, BooleanCase{L"false", false},
                                         BooleanCase{L"FALSE", false}, BooleanCase{L"yes", std::nullopt},
                                         BooleanCase{L"no", std::nullopt}, BooleanCase{L"on", std::nullopt},
                                         BooleanCase{L"off", std::nullopt}, BooleanCase{L"1", std::nullopt},
                                         BooleanCase{L"0", std::nullopt}, BooleanCase{L"", std::nullopt},
                                         BooleanCase{L"true ", std::nullopt}));

// An empty value is a scalar with empty text, so ToString returns "" while ToInteger falls back. A
// sequence or mapping gives every default, and a missing key gives a null node.
TEST(Yaml, ScalarLookUpWithDefaults) {
  const auto root = RootOf("a: text\nb: 12\nc: TRUE\nempty:\nlist: [1, 2]\nmap: {x: 1}\n");
  EXPECT_EQ(root.Value(L"a").ToString(L"d"), L"text");
  EXPECT_EQ(root.Value(L"b").ToInteger(-1), 12);
  EXPECT_EQ(root.Value(L"a").ToInteger(-1), -1);
  EXPECT_TRUE(root.Value(L"c").ToBoolean(false));
  EXPECT_EQ(root.Value(L"empty").ToString(L"d"), L"");  // an empty value is empty text, not the default
  EXPECT_EQ(root.Value(L"empty").ToInteger(4), 4);
  EXPECT_EQ(root.Value(L"missing").ToString(L"d"), L"d");
  EXPECT_EQ(root.Value(L"list").ToString(L"d"), L"d");
  EXPECT_EQ(root.Value(L"map").ToInteger(3), 3);
  EXPECT_TRUE(root.Value(L"map").ToBoolean(true));
  EXPECT_TRUE(root.Value(L"missing").IsNull());
}

// Lookup is case-sensitive, and of two equal keys the later one is read.
TEST(Yaml, KeysAreMatchedExactlyAndTheLaterDuplicateCounts) {
  const auto root = RootOf("Key: upper\nkey: first\nkey: second\n");
  EXPECT_EQ(root.Value(L"key").ToString(L""), L"second");
  EXPECT_EQ(root.Value(L"Key").ToString(L""), L"upper");
  EXPECT_TRUE(root.Value(L"KEY").IsNull());
}

// An alias reads as the anchored node itself, whether that node is a scalar or a mapping.
TEST(Yaml, AliasesReadAsTheNodeTheyPointTo) {
  const auto root = RootOf("base: &b 42\ncopy: *b\nm: &m {x: y}\nn: *m\n");
  EXPECT_EQ(root.Value(L"copy").ToInteger(0), 42);
  EXPECT_EQ(root.Value(L"n").Value(L"x").ToString(L""), L"y");
}

TEST(Yaml, AnUndefinedAliasIsAnError) { EXPECT_THROW(TYamlDocument::Parse("a: *nothing\n"), EYamlError); }

// The sequence holds an alias to itself, so item 0 is that same sequence again; reading it must
// neither copy nor loop.
TEST(Yaml, ARecursiveAliasIsHarmless) {
  const auto root = RootOf("a: &a [*a, 1]\n");
  EXPECT_TRUE(root.Value(L"a").IsSequence());
  EXPECT_TRUE(root.Value(L"a").ItemAt(0).IsSequence());
  EXPECT_EQ(root.Value(L"a").ItemAt(1).ToInteger(0), 1);
}

// Value on a root that is not a mapping finds nothing, so the default comes back.
TEST(Yaml, NonMappingRootGivesEveryDefault) {
  for (const char* text : {"- a\n- b\n", "just text\n"}) {
    const auto root = RootOf(text);
    EXPECT_FALSE(root.IsMapping());
    EXPECT_EQ(root.Value(L"a").ToString(L"d"), L"d");
  }
}

TEST(Yaml, QuotedAndTaggedScalarsReadAsTheirText) {
  const auto root = RootOf("a: ! \"x\\ty\"\nb: 'it''s'\nc: !!str 5\nd: \"\\xFC\\u20AC\"\n");
  EXPECT_EQ(root.Value(L"a").ToString(L""), L"x\ty");
  EXPECT_EQ(root.Value(L"a").ScalarStyle(), TYamlScalarStyle::DoubleQuoted);
  EXPECT_EQ(root.Value(L"b").ToString(L""), L"it's");
  EXPECT_EQ(root.Value(L"c").ToInteger(0), 5);
  EXPECT_EQ(root.Value(L"d").ToString(L""), L"\u00FC\u20AC");
}

// Only the first document is read; the one after "..." is ignored.
TEST(Yaml, OnlyTheFirstDocumentIsRead) {
  EXPECT_EQ(RootOf("--- \na: 1\n...\n---\na: 2\n").Value(L"a").ToInteger(0), 1);
}

TEST(Yaml, AByteOrderMarkIsAccepted) {
  EXPECT_EQ(RootOf("\xEF\xBB\xBF"
                   "a: 1\n")
                .Value(L"a")
                .ToInteger(0),
            1);
}

// The parse error names where it failed as "line" and "column".
TEST(Yaml, BrokenTextRaisesTheParsersMessageWithPosition) {
  try {
    TYamlDocument::Parse("a: 1\nb: [1, 2\n");
    FAIL();
  } catch (const EYamlError& e) {
    EXPECT_NE(e.Message().find(L"line "), std::wstring::npos) << WideToUtf8(e.Message());
    EXPECT_NE(e.Message().find(L"column "), std::wstring::npos);
  }
}

// Text that holds only blanks or comments has no document, and Parse raises instead of returning
// an empty root.
TEST(Yaml, TextWithoutDocumentRaises) {
  for (const char* text : {"", "\n\n", "# only a comment\n", "   \n# x\n"})
    EXPECT_THROW(TYamlDocument::Parse(text), EYamlError) << text;
}

TEST(Yaml, InvalidUtf8Raises) { EXPECT_THROW(TYamlDocument::Parse("a: \xC3\x28\n"), EYamlError); }

TEST(Yaml, LoadsFromAStream) {
  std::istringstream stream("x: 3\n");
  EXPECT_EQ(TYamlDocument::Load(stream).Root().Value(L"x").ToInteger(0), 3);
}

// Emit frames the document with "---" and "...", writes an empty value as nothing after the colon
// and indents a nested mapping by two spaces. A path with backslashes and spaces still stands
// plain.
TEST(Yaml, EmitsExplicitMarkersAndPlainScalarsWhereTheyCanStand) {
  auto document = TYamlDocument::CreateMapping();
  auto root = document.Root();
  root.AddOrSetValue(L"text", std::wstring(L"C:\\Program Files\\x.exe"));
  root.AddOrSetValue(L"number", int32_t{-5});
  root.AddOrSetValue(L"flag", false);
  root.AddOrSetValue(L"empty", std::wstring());
  root.AddOrSetMapping(L"nested").AddOrSetValue(L"Quorvel.AppConfigForm", std::wstring(L"120,80,900,600,Normal"));
  EXPECT_EQ(document.Emit(),
            "---\n"
            "text: C:\\Program Files\\x.exe\n"
            "number: -5\n"
            "flag: false\n"
            "empty:\n"
            "nested:\n"
            "  Quorvel.AppConfigForm: 120,80,900,600,Normal\n"
            "...\n");
}

struct StyleCase {
  std::wstring text;
  std::string written;
};

class YamlScalarStyle : public testing::TestWithParam<StyleCase> {};

// What cannot stand plain is quoted and carries the non-specific tag; outside ASCII is escaped.
TEST_P(YamlScalarStyle, QuotesWithTagWhereNeeded) {
  auto document = TYamlDocument::CreateMapping();
  document.Root().AddOrSetValue(L"k", GetParam().text);
  EXPECT_EQ(document.Emit(), "---\nk: " + GetParam().written + "\n...\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, YamlScalarStyle,
                         testing::Values(StyleCase{L" lead", "! ' lead'"}, StyleCase{L"trail ", "! 'trail '"},
                                         StyleCase{L"#x", "! '#x'"}, StyleCase{L"'q", "! '''q'"},
                                         StyleCase{L"[x", "! '[x'"}, StyleCase{L"a: b", "! 'a: b'"},
                                         StyleCase{L"a #b", "! 'a #b'"},
                                         StyleCase{L"C:\\Data\\B\u00FCcher", "! \"C:\\\\Data\\\\B\\xFCcher\""},
                                         StyleCase{L"a\tb", "! \"a\\tb\""}, StyleCase{L"a\rb", "! \"a\\rb\""},
                                         StyleCase{L"a\r\nb", "! \"a\\r\\nb\""}, StyleCase{L"\u20AC", "! \"\\u20AC\""},
                                         StyleCase{L"\U0001F600", "! \"\\U0001F600\""},
                                         StyleCase{L"say \"hi\"\t", "! \"say \\\"hi\\\"\\t\""},
                                         StyleCase{L"kopia snapshot create .", "kopia snapshot create ."}));

// Setting an existing key changes its value but not its place: "a" stays first.
TEST(Yaml, AddOrSetValueReplacesInPlace) {
  auto document = TYamlDocument::CreateMapping();
  auto root = document.Root();
  root.AddOrSetValue(L"a", std::wstring(L"1"));
  root.AddOrSetValue(L"b", std::wstring(L"2"));
  root.AddOrSetValue(L"a", std::wstring(L"3"));
  EXPECT_EQ(document.Emit(), "---\na: 3\nb: 2\n...\n");
}

// AddOrSetValue on a node that is not a mapping throws Exception.
TEST(Yaml, ValuesCanOnlyBeAddedToMappings) {
  auto document = TYamlDocument::CreateMapping();
  auto scalar = document.Root();
  scalar.AddOrSetValue(L"a", std::wstring(L"1"));
  EXPECT_THROW(document.Root().Value(L"a").AddOrSetValue(L"x", true), Exception);
}

// Each text must come back exactly, so reserved words such as null, ~, true and 123, the markers
// "---" and "...", line breaks and control characters must all be quoted on emit. The embedded NUL
// is kept by passing the length 10 explicitly.
TEST(Yaml, UnusualTextSurvivesEmitAndParse) {
  const std::wstring texts[] = {L"B\u00FCcher \u20AC \U0001F600",
                                L"tab\there",
                                L"line\rbreak\r\nand\nmore",
                                L"",
                                L" ",
                                L"- x",
                                L"---",
                                L"...",
                                L"null",
                                L"~",
                                L"123",
                                L"true",
                                L"\\\"'",
                                L"a\nb",
                                std::wstring(L"nul\0inside", 10),
                                L"\u0085\u00A0\u2028\u2029\uFEFF"};
  auto document = TYamlDocument::CreateMapping();
  auto root = document.Root();
  for (size_t i = 0; i < std::size(texts); ++i) root.AddOrSetValue(L"k" + std::to_wstring(i), texts[i]);
  const auto read = TYamlDocument::Parse(document.Emit()).Root();
  for (size_t i = 0; i < std::size(texts); ++i)
    EXPECT_EQ(read.Value(L"k" + std::to_wstring(i)).ToString(L"?"), texts[i]) << i;
}

// A "!!" tag comes back expanded to its full form; the bare non-specific tag comes back as "!".
TEST(Yaml, ExplicitTagsAreKept) {
  const auto root = RootOf("a: !custom x\nb: !!str 5\nc: plain\n");
  EXPECT_EQ(root.Value(L"a").Tag(), L"!custom");
  EXPECT_EQ(root.Value(L"b").Tag(), L"tag:yaml.org,2002:str");
  EXPECT_EQ(root.Value(L"c").ScalarStyle(), TYamlScalarStyle::Plain);
  EXPECT_EQ(RootOf("a: ! 'x'\n").Value(L"a").Tag(), L"!");
}

// A depth of 200 brackets parses, while a million raises EYamlError. The ten anchors each list ten
// aliases to the one before, which copying would expand to 10^10 items; reading through l9 to l8
// to l7 still finds ten items.
TEST(Yaml, HostileTextIsReadWithoutBlowingUp) {
  // Deep nesting, and aliases that would expand to billions of nodes if they were copied.
  const auto nested = [](size_t depth) { return "a: " + std::string(depth, '[') + std::string(depth, ']') + "\n"; };
  EXPECT_TRUE(RootOf(nested(200)).Value(L"a").ItemAt(0).IsSequence());
  EXPECT_THROW(TYamlDocument::Parse(nested(1000000)), EYamlError);
  std::string laughs = "l0: &l0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int i = 1; i < 10; ++i) {
    laughs += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) laughs += std::string(j ? ", " : "") + "*l" + std::to_string(i - 1);
    laughs += "]\n";
  }
  EXPECT_EQ(RootOf(laughs).Value(L"l9").ItemAt(9).ItemAt(0).Count(), 10u);
}

// A parsed mapping that is then built on: a key it has is set in place, a new one goes last.
TEST(Yaml, SettingKeysOfAParsedMappingKeepsItsOrder) {
  // Keys set on a parsed mapping keep their parsed order, and the new key "c" goes last.
  TYamlDocument document = TYamlDocument::Parse("b: 1\na: 2\n");
  TYamlNode root = document.Root();
  root.AddOrSetValue(L"a", std::wstring(L"x"));
  root.AddOrSetValue(L"c", std::wstring(L"y"));
  root.AddOrSetValue(L"b", std::wstring(L"z"));
  EXPECT_EQ(document.Emit(), "---\nb: z\na: x\nc: y\n...\n");
}

// Value follows an alias, but ValueWrittenInPlace gives a null node for a key whose value is
// written as an alias.
TEST(Yaml, AValueWrittenAsAnAliasIsNotAValueWrittenInPlace) {
  const TYamlNode root = TYamlDocument::Parse("x: &x {k: v}\ny: *x\nz: {k: w}\n").Root();
  EXPECT_TRUE(root.ValueWrittenInPlace(L"x").IsMapping());
  EXPECT_TRUE(root.Value(L"y").IsMapping());
  EXPECT_TRUE(root.ValueWrittenInPlace(L"y").IsNull());
  EXPECT_EQ(root.ValueWrittenInPlace(L"z").Value(L"k").Text(), L"w");
  EXPECT_TRUE(root.ValueWrittenInPlace(L"missing").IsNull());
}
