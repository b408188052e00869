/*
 * Checks the settings file format in both directions: a writer filled through SetParameter and
 * SetControlPositionList is saved to a string stream and compared byte for byte, and a reader
 * loaded from text is asked for typed values. The helpers build a writer with every scalar key
 * set, turn it into text, and load text into a fresh reader, so most tests change one value and
 * round-trip it. The reading rules covered include defaults for absent or ill-typed keys, integers
 * taken modulo 2^32, control positions read only from a mapping, and one load per reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "Quorvel.Settings.h"
#include "TestFolder.h"
#include "Yaml.h"

namespace {

// The exact bytes the writer produces for the defaults: a start marker, the eight scalar keys in a
// fixed order whatever order they were set in, an empty webhook written as a bare key, and the end
// marker.
const std::string DefaultSettingsFile =
    "---\n"
    "default_post_exit_delay: 0\n"
    "default_script: kopia snapshot create .\n"
    "log_enabled: true\n"
    "tray_message_disabled: false\n"
    "default_editor: C:\\Windows\\system32\\notepad.exe\n"
    "dark_mode: false\n"
    "show_batch_minimized: false\n"
    "webhook:\n"
    "...\n";

// Every scalar key the writer requires; WriterErrors sets all but webhook to show that saving
// fails when one is missing.
const wchar_t* const ScalarKeys[] = {L"default_post_exit_delay", L"default_script", L"log_enabled",
                                     L"tray_message_disabled",   L"default_editor", L"dark_mode",
                                     L"show_batch_minimized",    L"webhook"};

// Returns a writer holding all eight scalar keys, so saving it succeeds and yields exactly
// DefaultSettingsFile.
std::shared_ptr<TSettingsWriter> WriterWithDefaults() {
  auto writer = std::make_shared<TSettingsWriter>();
  // Set in the order the settings service uses, which is not the order of the file.
  writer->SetParameter(L"default_script", std::wstring(L"kopia snapshot create ."));
  writer->SetParameter(L"default_post_exit_delay", int32_t{0});
  writer->SetParameter(L"log_enabled", true);
  writer->SetParameter(L"tray_message_disabled", false);
  writer->SetParameter(L"default_editor", std::wstring(L"C:\\Windows\\system32\\notepad.exe"));
  writer->SetParameter(L"dark_mode", false);
  writer->SetParameter(L"show_batch_minimized", false);
  writer->SetParameter(L"webhook", std::wstring());
  return writer;
}

// Saves through the stream overload, so these tests need no file on disk.
std::string Written(TSettingsWriter& writer) {
  std::ostringstream stream;
  writer.SaveSettingsToStream(&stream);
  return stream.str();
}

// Builds a fresh reader on each call, because a reader accepts only one load (see ReaderErrors).
std::shared_ptr<TSettingsReader> ReaderOf(const std::string& text) {
  auto reader = std::make_shared<TSettingsReader>();
  std::istringstream stream(text);
  reader->LoadSettingsFromStream(&stream);
  return reader;
}

}  // namespace

TEST(SettingsFile, DefaultFileIsByteExact) { EXPECT_EQ(Written(*WriterWithDefaults()), DefaultSettingsFile); }

TEST(SettingsFile, PositionsFollowTheScalarKeys) {
  auto writer = WriterWithDefaults();
  writer->SetControlPositionList({{L"Quorvel.AppConfigForm", L"120,80,900,600,Normal"}});
  // The 4 characters cut from the end are the closing "...\n", so the positions block must come
  // after webhook and before the end marker.
  const std::string expected = DefaultSettingsFile.substr(0, DefaultSettingsFile.size() - 4) +
                               "control_pos:\n  Quorvel.AppConfigForm: 120,80,900,600,Normal\n...\n";
  EXPECT_EQ(Written(*writer), expected);
}

TEST(SettingsFile, ScriptLinesAndNonAsciiAreDoubleQuotedWithEscapes) {
  auto writer = WriterWithDefaults();
  writer->SetParameter(L"default_script", std::wstring(L"kopia snapshot create .\recho done"));
  writer->SetParameter(L"default_editor", std::wstring(L"C:\\Tools\\Edit\u00F6r.exe"));
  const std::string text = Written(*writer);
  // A value with a carriage return or a non-ASCII character is written with the "! " tag and
  // double quotes: the carriage return becomes \r, each backslash of the editor path is doubled
  // and U+00F6 becomes \xF6; the reader below turns both back into the original wide strings.
  EXPECT_NE(text.find("default_script: ! \"kopia snapshot create .\\recho done\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("default_editor: ! \"C:\\\\Tools\\\\Edit\\xF6r.exe\"\n"), std::string::npos) << text;
  const auto reader = ReaderOf(text);
  EXPECT_EQ(std::get<std::wstring>(reader->GetParameter(L"default_script")), L"kopia snapshot create .\recho done");
  EXPECT_EQ(std::get<std::wstring>(reader->GetParameter(L"default_editor")), L"C:\\Tools\\Edit\u00F6r.exe");
}

// A negative number, a URL with '&', " #", a tab, a non-ASCII sign and a trailing newline, and
// position entries whose key holds ": " or whose value is empty all have to survive saving and
// loading unchanged.
TEST(SettingsFile, WrittenValuesReadBackUnchanged) {
  auto writer = WriterWithDefaults();
  writer->SetParameter(L"default_post_exit_delay", int32_t{-42});
  writer->SetParameter(L"dark_mode", true);
  writer->SetParameter(L"webhook", std::wstring(L"https://example.invalid/hook?a=1&b= #x\t\u20AC\n"));
  writer->SetControlPositionList({{L"Dirrow.MainForm", L"1,2,3,4,Maximized"}, {L"with: colon", L""}});
  const auto reader = ReaderOf(Written(*writer));
  EXPECT_EQ(std::get<int32_t>(reader->GetParameter(L"default_post_exit_delay")), -42);
  EXPECT_TRUE(std::get<bool>(reader->GetParameter(L"dark_mode")));
  EXPECT_EQ(std::get<std::wstring>(reader->GetParameter(L"webhook")),
            L"https://example.invalid/hook?a=1&b= #x\t\u20AC\n");
  EXPECT_EQ(reader->GetControlPositionList(),
            (TStringDictionary{{L"Dirrow.MainForm", L"1,2,3,4,Maximized"}, {L"with: colon", L""}}));
}

// One reading case: the file text, the key asked for, and the Variant the reader must return, type
// included.
struct ReadCase {
  std::string text;
  std::wstring key;
  Variant value;
};

class SettingsFileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(SettingsFileRead, ConvertsByTheRulesOfTheFile) {
  EXPECT_EQ(ReaderOf(GetParam().text)->GetParameter(GetParam().key), GetParam().value) << GetParam().text;
}

// Integers accept a leading +, and the number is taken modulo 2^32, so 4294967297 reads as 1; a
// fraction, hex, an empty value or a sequence gives the default 0. Booleans take true or false in
// any case, and anything else, such as yes, no or 1, keeps the key's default (true for
// log_enabled, false for the others shown). A missing or non-scalar string keeps its default, an
// explicit empty value gives an empty string, a repeated key keeps its last value, keys match
// case-sensitively, aliases resolve, and a top-level sequence or scalar gives defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileRead,
    testing::Values(
        ReadCase{"default_post_exit_delay: +7\n", L"default_post_exit_delay", int32_t{7}},
        ReadCase{"default_post_exit_delay: -3\n", L"default_post_exit_delay", int32_t{-3}},
        ReadCase{"default_post_exit_delay: 1.5\n", L"default_post_exit_delay", int32_t{0}},
        ReadCase{"default_post_exit_delay: 4294967297\n", L"default_post_exit_delay", int32_t{1}},
        ReadCase{"default_post_exit_delay: 0x10\n", L"default_post_exit_delay", int32_t{0}},
        ReadCase{"default_post_exit_delay:\n", L"default_post_exit_delay", int32_t{0}},
        ReadCase{"default_post_exit_delay: [5]\n", L"default_post_exit_delay", int32_t{0}},
        ReadCase{"log_enabled: yes\n", L"log_enabled", true}, ReadCase{"log_enabled: no\n", L"log_enabled", true},
        ReadCase{"log_enabled: FALSE\n", L"log_enabled", false}, ReadCase{"dark_mode: yes\n", L"dark_mode", false},
        ReadCase{"dark_mode: FALSE\n", L"dark_mode", false}, ReadCase{"dark_mode: True\n", L"dark_mode", true},
        ReadCase{"show_batch_minimized: {a: 1}\n", L"show_batch_minimized", false},
        ReadCase{"tray_message_disabled: 1\n", L"tray_message_disabled", false},
        ReadCase{"default_script:\n", L"default_script", std::wstring()},
        ReadCase{"other: 1\n", L"default_script", std::wstring(L"kopia snapshot create .")},
        ReadCase{"default_script: [a, b]\n", L"default_script", std::wstring(L"kopia snapshot create .")},
        ReadCase{"other: 1\n", L"default_editor", std::wstring(L"\\?\\")},
        ReadCase{"webhook: 'x'\nwebhook: y\n", L"webhook", std::wstring(L"y")},
        ReadCase{"Webhook: x\n", L"webhook", std::wstring()},
        ReadCase{"a: &d 9\ndefault_post_exit_delay: *d\n", L"default_post_exit_delay", int32_t{9}},
        ReadCase{"- log_enabled: false\n", L"log_enabled", true},
        ReadCase{"just a scalar\n", L"default_editor", std::wstring(L"\\?\\")}));

// An empty stream is a valid load with no keys: every scalar returns its default, and the
// default_editor default here is the reader's own, not the notepad path the writer writes.
TEST(SettingsFile, AnEmptyFileGivesEveryDefaultAndNoPositions) {
  const auto reader = ReaderOf("");
  EXPECT_EQ(reader->GetParameter(L"default_post_exit_delay"), Variant(int32_t{0}));
  EXPECT_EQ(reader->GetParameter(L"log_enabled"), Variant(true));
  EXPECT_EQ(reader->GetParameter(L"default_editor"), Variant(std::wstring(L"\\?\\")));
  EXPECT_TRUE(reader->GetControlPositionList().empty());
}

// A comment alone, blank lines alone, or an unclosed flow sequence raise EYamlError, and the
// failed load leaves the reader unloaded, so a later GetParameter throws as it does before any
// load.
TEST(SettingsFile, TextWithoutADocumentIsAnErrorAndLeavesTheBagEmpty) {
  for (const char* text : {"# only a comment\n", "\n\n", "a: [1,\n"}) {
    auto reader = std::make_shared<TSettingsReader>();
    std::istringstream stream(text);
    EXPECT_THROW(reader->LoadSettingsFromStream(&stream), EYamlError) << text;
    EXPECT_THROW(reader->GetParameter(L"log_enabled"), Exception);
  }
}

// control_pos given as a scalar or a sequence yields no positions. Inside the mapping, a
// non-scalar value reads as an empty string, a non-scalar key as an empty key, and the second "a"
// replaces the first.
TEST(SettingsFile, PositionsAreReadOnlyFromAMapping) {
  EXPECT_TRUE(ReaderOf("control_pos: 1,2,3,4\n")->GetControlPositionList().empty());
  EXPECT_TRUE(ReaderOf("control_pos: [a, b]\n")->GetControlPositionList().empty());
  EXPECT_EQ(ReaderOf("control_pos:\n  a: 1,2,3,4\n  b: [x]\n  [k]: v\n  a: 5,6,7,8\n")->GetControlPositionList(),
            (TStringDictionary{{L"a", L"5,6,7,8"}, {L"b", L""}, {L"", L"v"}}));
}

// The reader rewinds the stream: after seekg(5) only "mode: true" would remain unread, yet
// dark_mode still reads true.
TEST(SettingsFile, StreamIsReadFromItsBeginning) {
  std::istringstream stream("dark_mode: true\n");
  stream.seekg(5);
  TSettingsReader reader;
  reader.LoadSettingsFromStream(&stream);
  EXPECT_EQ(reader.GetParameter(L"dark_mode"), Variant(true));
}

// Three reader errors: asking before any load names the key in the message, a null stream names
// the parameter AStream, and a second load of the same reader throws even though the first one
// succeeded.
TEST(SettingsFile, ReaderErrors) {
  TSettingsReader reader;
  try {
    reader.GetParameter(L"log_enabled");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), L"ParamName invalid, given log_enabled");
  }
  try {
    reader.LoadSettingsFromStream(nullptr);
    FAIL();
  } catch (const EArgumentNullException& e) {
    EXPECT_EQ(e.ParameterName(), L"AStream");
  }
  std::istringstream stream("");
  reader.LoadSettingsFromStream(&stream);
  EXPECT_THROW(reader.LoadSettingsFromStream(&stream), Exception);  // a reader is loaded once
}

// Saving with webhook unset throws, a null stream is rejected, and the position list can be set
// only once per writer.
TEST(SettingsFile, WriterErrors) {
  TSettingsWriter writer;
  for (const auto* key : ScalarKeys)
    if (std::wstring(key) != L"webhook") writer.SetParameter(key, std::wstring());
  std::ostringstream stream;
  EXPECT_THROW(writer.SaveSettingsToStream(&stream), Exception);
  EXPECT_THROW(writer.SaveSettingsToStream(nullptr), EArgumentNullException);
  writer.SetControlPositionList({{L"a", L"1"}});
  EXPECT_THROW(writer.SetControlPositionList({{L"a", L"2"}}), Exception);
}

// Saving to a file gives the same bytes as saving to the stream, and loading a path that does not
// exist throws.
TEST(SettingsFile, LoadAndSaveThroughFiles) {
  TTestFolder folder;
  const auto file = folder / L".settings";
  WriterWithDefaults()->SaveSettings(file);
  EXPECT_EQ(ReadBytes(file), DefaultSettingsFile);
  TSettingsReader reader;
  reader.LoadSettings(file);
  EXPECT_EQ(reader.GetParameter(L"default_editor"), Variant(std::wstring(L"C:\\Windows\\system32\\notepad.exe")));
  EXPECT_THROW(TSettingsReader().LoadSettings(folder / L"missing"), Exception);
}

namespace {

// The positions "Window.000000" to "Window.<count - 1>", in the file's order.
TStringDictionary ManyPositions(int count) {
  TStringDictionary positions;
  for (int i = 0; i < count; ++i) {
    wchar_t name[32];
    // Six zero-padded digits, so for 120000 the last name is Window.119999, as checked at the end.
    swprintf(name, 32, L"Window.%06d", i);
    positions[name] = L"120,80,900,600,Normal";
  }
  return positions;
}

}  // namespace

// A file near the read limit (120,000 positions, about 4 MB) is written in a time that grows
// with its entries, not with their square, and with every entry in order.
TEST(SettingsFile, ManyPositionsAreWrittenInLinearTime) {
  // Both sizes are timed and printed so their times can be compared; the 20-second bound only
  // catches a gross slowdown.
  for (const int count : {30000, 120000}) {
    auto writer = WriterWithDefaults();
    writer->SetControlPositionList(ManyPositions(count));
    const auto started = std::chrono::steady_clock::now();
    const std::string text = Written(*writer);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << count << " positions written in " << elapsed.count() << " ms\n";
    EXPECT_LT(elapsed, std::chrono::seconds(20)) << count;
    // Line count: the start marker and eight keys give 9, the control_pos header 1, one line per
    // position, and the end marker 1; for 30000 positions that is 30011.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9 + 1 + count + 1);
    EXPECT_NE(text.find("control_pos:\n  Window.000000: 120,80,900,600,Normal\n  Window.000001:"), std::string::npos);
    char last[64];
    std::snprintf(last, sizeof last, "  Window.%06d: 120,80,900,600,Normal\n...\n", count - 1);
    EXPECT_TRUE(text.ends_with(last));
  }
}
