/*
 * Tests the reader and writer of the YAML configuration files against a temporary folder. A fake
 * settings object puts the configuration and log directories there and supplies the default script
 * and delay. Each test registers a command line in the global container, which the reader
 * consults. Files are written and read as raw bytes, so the tests can check the exact output, the
 * fallbacks for odd values, the refusal of path-like identifiers and the error messages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Container.h"
#include "FileIO.h"
#include "Quorvel.AppConfig.h"
#include "Quorvel.CommandLine.h"
#include "Quorvel.UtilityFunctions.h"
#include "TestFolder.h"

namespace {

class TFakeSettings : public ISettings {
public:
  // The folder is joined to file names by plain concatenation, so it must end with a separator.
  explicit TFakeSettings(std::wstring folder) : Folder(std::move(folder)) {}
  std::wstring Folder;
  // Script and Delay are what the reader uses when a file lacks those keys; tests change them to
  // see the fallback.
  std::wstring Script = L"kopia snapshot create .";
  int32_t Delay = 3;

  void SetDefaultPostExitDelay(int32_t) override {}
  int32_t GetDefaultPostExitDelay() override { return Delay; }
  void SetLogEnabled(bool) override {}
  bool GetLogEnabled() override { return true; }
  std::wstring GetDefaultEditor() override { return L""; }
  void SetEditorExe(const std::wstring&) override {}
  std::wstring GetEditorExe() override { return L""; }
  void SetTrayMessageDisabled(bool) override {}
  bool GetTrayMessageDisabled() override { return false; }
  void SetDefaultBackupScript(const std::wstring&) override {}
  std::wstring GetDefaultBackupScript() override { return Script; }
  bool GetDarkModeEnabled() override { return false; }
  void SetDarkModeEnabled(bool) override {}
  bool GetShowBatchMinimized() override { return false; }
  void SetShowBatchMinimized(bool) override {}
  std::wstring GetWebhook() override { return L""; }
  void SetWebhook(const std::wstring&) override {}
  std::wstring GetActivityLogFilename() override { return L""; }
  std::wstring GetConfigDirectory() override { return Folder; }
  std::wstring GetConfigDirectory(const std::wstring& filename) override { return Folder + filename; }
  std::wstring GetLogDirectory() override { return Folder; }
  std::wstring GetLogDirectory(const std::wstring& filename) override { return Folder + filename; }
  void SaveControlPosition(const std::wstring&, HWND) override {}
  void RestoreControlPosition(const std::wstring&, HWND) override {}
};

// The exact bytes the writer produces for ExampleDTO. They show the document markers, the fixed
// key order, empty values with nothing after the colon, and strings that need escapes in tagged
// double quotes. allow_unsafe is present because it is true.
const std::string ExampleFile =
    "---\n"
    "id: Backup_Home\n"
    "exeFile: C:\\Program Files\\Backup\\tool.exe\n"
    "exePath: ! \"C:\\\\Data\\\\B\\xFCcher\"\n"
    "arguments:\n"
    "icon_file:\n"
    "icon_index: 0\n"
    "script: ! \"kopia snapshot create .\\r\\necho done\"\n"
    "script_path: D:\\Data\n"
    "post_exit_delay: 10\n"
    "allow_unsafe: true\n"
    "report_enabled: true\n"
    "report_days: 7\n"
    "monitor_method: emByProcessName\n"
    "...\n";

TConfigFileDTO ExampleDTO() {
  TConfigFileDTO dto;
  // The writer takes the identifier from its argument, so this id never reaches the file.
  dto.id = L"ignored";
  dto.exeFile = L"C:\\Program Files\\Backup\\tool.exe";
  dto.exePath = L"C:\\Data\\B\u00FCcher";
  dto.script = L"kopia snapshot create .\r\necho done";
  dto.script_path = L"D:\\Data";
  dto.post_exit_delay = 10;
  dto.allow_unsafe = true;
  dto.report_enabled = true;
  dto.report_days = 7;
  dto.monitor_method = L"emByProcessName";
  return dto;
}

// The reader asks the container for the command line on every call.
void UseCommandLine(std::vector<std::wstring> arguments) {
  // Clearing and building again replaces any earlier registration. The arguments are captured by
  // value for the later calls.
  GlobalContainer().Clear();
  GlobalContainer().RegisterDelegate<ICommandLine>([arguments] {
    return std::make_shared<TCommandLine>(std::make_shared<TUtility>(std::make_shared<TErrorHandler>()), arguments);
  });
  GlobalContainer().Build();
}

class AppConfigTest : public testing::Test {
protected:
  void SetUp() override { UseCommandLine({}); }
  void TearDown() override { GlobalContainer().Clear(); }

  // Writes the text as id.yaml, job.yaml by default, and reads it back through a new reader.
  std::unique_ptr<TConfigFileDTO> Read(const std::string& text, const std::wstring& id = L"job") {
    WriteBytes(FFolder / (id + L".yaml"), text);
    return TConfigFileReader(FSettings).LoadFromFile(id);
  }

  TTestFolder FFolder;
  std::shared_ptr<TFakeSettings> FSettings = std::make_shared<TFakeSettings>(FFolder.Path());
};

}  // namespace

TEST_F(AppConfigTest, TheExampleIsWrittenByteForByte) {
  TConfigFileWriter(FSettings).SaveToFile(L"Backup_Home", ExampleDTO());
  EXPECT_EQ(ReadBytes(FFolder / L"Backup_Home.yaml"), ExampleFile);
  EXPECT_EQ(FolderEntries(FFolder.Path()), std::vector<std::wstring>{L"Backup_Home.yaml"});
}

TEST_F(AppConfigTest, TheExampleReadsBackAsWritten) {
  const auto dto = Read(ExampleFile, L"Backup_Home");
  ASSERT_TRUE(dto);
  TConfigFileDTO expected = ExampleDTO();
  expected.id = L"Backup_Home";
  EXPECT_EQ(dto->exeFile, expected.exeFile);
  EXPECT_EQ(dto->exePath, expected.exePath);
  EXPECT_EQ(dto->script, expected.script);
  EXPECT_EQ(dto->post_exit_delay, 10);
  EXPECT_TRUE(dto->allow_unsafe);
  EXPECT_EQ(dto->monitor_method, L"emByProcessName");
}

TEST_F(AppConfigTest, TheIdentifierComesFromTheFileName) {
  // The file claims Other, but the reader uses the file name.
  const auto dto = Read("id: Other\n", L"Backup_Home");
  ASSERT_TRUE(dto);
  EXPECT_EQ(dto->id, L"Backup_Home");
  TConfigFileWriter(FSettings).SaveToFile(L"Backup_Home", *dto);
  EXPECT_TRUE(ReadBytes(FFolder / L"Backup_Home.yaml").starts_with("---\nid: Backup_Home\n"));
}

TEST_F(AppConfigTest, MissingKeysTakeTheirDefaults) {
  // Changed defaults show where the missing values come from.
  FSettings->Script = L"a\rb";
  FSettings->Delay = 42;
  // A mapping without known keys, a sequence and a plain scalar all count as having no keys.
  for (const char* text : {"other: 1\n", "- a\n- b\n", "just a scalar\n"}) {
    const auto dto = Read(text);
    ASSERT_TRUE(dto) << text;
    EXPECT_EQ(dto->id, L"job");
    EXPECT_EQ(dto->exeFile, L"");
    EXPECT_EQ(dto->icon_index, 0);
    EXPECT_EQ(dto->script, L"a\rb");
    EXPECT_EQ(dto->post_exit_delay, 42);
    EXPECT_FALSE(dto->allow_unsafe);
    // The report fields have fixed defaults rather than ones from the settings.
    EXPECT_TRUE(dto->report_enabled);
    EXPECT_EQ(dto->report_days, 7);
    EXPECT_EQ(dto->monitor_method, L"emByProcessName");
  }
}

// The name becomes the test's name through the generator at the end, so it may only hold letters,
// digits and underscores.
struct ValueCase {
  std::string line;
  std::function<bool(const TConfigFileDTO&)> check;
  std::string name;
};

class AppConfigValues : public AppConfigTest, public testing::WithParamInterface<ValueCase> {};

TEST_P(AppConfigValues, ConvertByTheRulesOfTheFile) {
  const auto dto = Read(GetParam().line + "\n");
  ASSERT_TRUE(dto);
  EXPECT_TRUE(GetParam().check(*dto)) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppConfigValues,
    testing::Values(
        ValueCase{"report_enabled: TRUE", [](auto& d) { return d.report_enabled; }, "TRUE"},
        ValueCase{"report_enabled: no", [](auto& d) { return d.report_enabled; }, "no"},
        ValueCase{"report_enabled: false", [](auto& d) { return !d.report_enabled; }, "false"},
        ValueCase{"allow_unsafe: yes", [](auto& d) { return !d.allow_unsafe; }, "yes"},
        ValueCase{"allow_unsafe: True", [](auto& d) { return d.allow_unsafe; }, "True"},
        ValueCase{"post_exit_delay: 007", [](auto& d) { return d.post_exit_delay == 7; }, "leading_zeros"},
        ValueCase{"post_exit_delay: +5", [](auto& d) { return d.post_exit_delay == 5; }, "plus"},
        ValueCase{"post_exit_delay: -5", [](auto& d) { return d.post_exit_delay == -5; }, "minus"},
        ValueCase{"post_exit_delay: 10s", [](auto& d) { return d.post_exit_delay == 3; }, "letters"},
        ValueCase{"post_exit_delay: 1.5", [](auto& d) { return d.post_exit_delay == 3; }, "decimal"},
        ValueCase{"post_exit_delay: '-'", [](auto& d) { return d.post_exit_delay == 3; }, "lone_minus"},
        ValueCase{"post_exit_delay:", [](auto& d) { return d.post_exit_delay == 3; }, "empty_delay"},
        ValueCase{"post_exit_delay: 4294967306", [](auto& d) { return d.post_exit_delay == INT32_MAX; }, "too_large"},
        ValueCase{"post_exit_delay: 2147483648", [](auto& d) { return d.post_exit_delay == INT32_MAX; },
                  "past_32_bits"},
        ValueCase{"report_days: [1]", [](auto& d) { return d.report_days == 7; }, "sequence"},
        ValueCase{"icon_index: {a: 1}", [](auto& d) { return d.icon_index == 0; }, "mapping"},
        ValueCase{"script:", [](auto& d) { return d.script.empty(); }, "empty_script"},
        ValueCase{"exeFile: [a]", [](auto& d) { return d.exeFile.empty(); }, "sequence_text"},
        ValueCase{"monitor_method: byName", [](auto& d) { return d.monitor_method == L"byName"; }, "unknown_method"},
        ValueCase{"a: &x C:\\t.exe\nexeFile: *x", [](auto& d) { return d.exeFile == L"C:\\t.exe"; }, "alias"},
        ValueCase{"ExeFile: x", [](auto& d) { return d.exeFile.empty(); }, "case"}),
    [](const auto& test) { return test.param.name; });

// The reason reaches the user: the YAML fault with its line and column, the size limit.
TEST_F(AppConfigTest, AFileThatCannotBeReadAsYamlSaysWhy) {
  // Each reason is checked as a part of the message. The invalid bytes only need a message that is
  // not empty, and the oversized file is one byte past MaxReadFileSize.
  const std::pair<std::string, std::wstring> cases[] = {{"", L"holds no document"},
                                                        {"# only a comment\n", L"holds no document"},
                                                        {"a: [1,\n", L"(line 2, column 1)"},
                                                        {"exeFile: x\n\tscript: y\n", L"(line 2, column 1)"},
                                                        {"\xFF\xFE\xFF", L""},
                                                        {std::string(MaxReadFileSize + 1, '#'), L"too large"}};
  for (const auto& [text, reason] : cases) {
    try {
      Read(text);
      ADD_FAILURE() << text.substr(0, 40);
    } catch (const EConfigFileUnreadable& e) {
      EXPECT_NE(e.Message().find(reason), std::wstring::npos) << WideToUtf8(e.Message());
      EXPECT_FALSE(e.Message().empty());
    }
  }
}

TEST_F(AppConfigTest, AMissingFileIsNotFound) {
  try {
    TConfigFileReader(FSettings).LoadFromFile(L"Backup_Home");
    FAIL();
  } catch (const EConfigFileNotFound& e) {
    EXPECT_EQ(e.Message(), L"The configuration file \"Backup_Home.yaml\" was not found");
  }
  // A directory named like the file is not taken for it.
  std::filesystem::create_directories(FFolder / L"dir.yaml");
  EXPECT_THROW(TConfigFileReader(FSettings).LoadFromFile(L"dir"), EConfigFileNotFound);
}

TEST_F(AppConfigTest, AnIdentifierWithAPathNamesNoConfiguration) {
  std::filesystem::create_directories(FFolder / L"sub");
  WriteBytes(FFolder / L"sub\\x.yaml", "exeFile: a\n");
  WriteBytes(FFolder / L"..yaml", "exeFile: a\n");
  WriteBytes(FFolder / L".yaml", "exeFile: a\n");
  // Separators, dot names, a wildcard and the empty identifier are refused by both sides, even
  // where a matching file exists: the reader reports not found and the writer throws.
  for (const std::wstring id : {L"sub\\x", L"sub/x", L".", L"..\\x", L"x*", L""}) {
    EXPECT_THROW(TConfigFileReader(FSettings).LoadFromFile(id), EConfigFileNotFound) << WideToUtf8(id);
    EXPECT_THROW(TConfigFileWriter(FSettings).SaveToFile(id, ExampleDTO()), Exception) << WideToUtf8(id);
  }
  // The existing files are untouched and no new entry appeared.
  EXPECT_EQ(ReadBytes(FFolder / L"sub\\x.yaml"), "exeFile: a\n");
  EXPECT_EQ(FolderEntries(FFolder.Path()), (std::vector<std::wstring>{L"..yaml", L".yaml", L"sub"}));
  // Ordinary names with blanks, dots and dashes stay as they are.
  TConfigFileWriter(FSettings).SaveToFile(L"my job-2.old_x", ExampleDTO());
  EXPECT_TRUE(Read(ReadBytes(FFolder / L"my job-2.old_x.yaml"), L"my job-2.old_x"));
}

TEST_F(AppConfigTest, AllowUnsafeIsWrittenOnlyWhenTrue) {
  TConfigFileDTO dto = ExampleDTO();
  dto.allow_unsafe = false;
  TConfigFileWriter(FSettings).SaveToFile(L"job", dto);
  const std::string text = ReadBytes(FFolder / L"job.yaml");
  // False is expressed by leaving the key out, which reads back as false.
  EXPECT_EQ(text.find("allow_unsafe"), std::string::npos);
  EXPECT_FALSE(Read(text)->allow_unsafe);
}

TEST_F(AppConfigTest, UnusualTextSurvivesAWriteAndARead) {
  TConfigFileDTO dto = ExampleDTO();
  // Non-ASCII characters, one of them outside the basic plane and so a surrogate pair in UTF-16.
  dto.exeFile = L"C:\\\u00C4rger\\\u20AC\U0001F600.exe";
  dto.arguments = L"--a\t\"b c\" #x: y";
  dto.script = L"line 1\r\nline\t2\nline 3\r";
  dto.script_path = L" leading and trailing ";
  dto.icon_file = L"'quoted'";
  dto.monitor_method = L"byName";
  dto.icon_index = -7;
  TConfigFileWriter(FSettings).SaveToFile(L"job", dto);
  const std::string text = ReadBytes(FFolder / L"job.yaml");
  // Every byte written is ASCII, so the writer escapes everything else.
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  const auto read = TConfigFileReader(FSettings).LoadFromFile(L"job");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->exeFile, dto.exeFile);
  EXPECT_EQ(read->arguments, dto.arguments);
  EXPECT_EQ(read->script, dto.script);
  EXPECT_EQ(read->script_path, dto.script_path);
  EXPECT_EQ(read->icon_file, dto.icon_file);
  EXPECT_EQ(read->monitor_method, L"byName");
  EXPECT_EQ(read->icon_index, -7);
}

TEST_F(AppConfigTest, AFileThatCannotBeOverwrittenStays) {
  WriteBytes(FFolder / L"job.yaml", "old");
  ::SetFileAttributesW((FFolder / L"job.yaml").c_str(), FILE_ATTRIBUTE_READONLY);
  try {
    TConfigFileWriter(FSettings).SaveToFile(L"job", ExampleDTO());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), L"File \"job.yaml\" could not be overwritten");
  }
  EXPECT_EQ(ReadBytes(FFolder / L"job.yaml"), "old");
  // No other file is left in the folder.
  EXPECT_EQ(FolderEntries(FFolder.Path()), std::vector<std::wstring>{L"job.yaml"});
}

TEST_F(AppConfigTest, LocalConfigReadsFromTheCurrentDirectoryButWritesToTheConfigDirectory) {
  TTestFolder current;
  wchar_t previous[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  ::SetCurrentDirectoryW(current.Path().c_str());
  // With /localconfig the reader looks in the current directory.
  UseCommandLine({L"/localconfig"});
  WriteBytes(current / L"Backup_Home.yaml", "exeFile: local\n");
  WriteBytes(FFolder / L"Backup_Home.yaml", "exeFile: central\n");
  TConfigFileReader reader(FSettings);
  EXPECT_EQ(reader.GetConfigDirectory(), current.Path());
  const auto dto = reader.LoadFromFile(L"Backup_Home");
  TConfigFileWriter(FSettings).SaveToFile(L"Backup_Home", *dto);
  ::SetCurrentDirectoryW(previous);
  EXPECT_EQ(dto->exeFile, L"local");
  // The local file is unchanged because the write went to the settings folder.
  EXPECT_EQ(ReadBytes(current / L"Backup_Home.yaml"), "exeFile: local\n");
  EXPECT_TRUE(ReadBytes(FFolder / L"Backup_Home.yaml").find("exeFile: local\n") != std::string::npos);
}

TEST(AppConfig, SettingsAreRequired) {
  try {
    // The constructor itself checks the settings.
    TConfigFileReader reader(nullptr);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), L"Settings cannot be nil");
  }
  EXPECT_THROW(TConfigFileWriter(nullptr), Exception);
}
