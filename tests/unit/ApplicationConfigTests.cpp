/*
 * Tests the application configuration object end to end. Each fixture test resets the global
 * container to hold a command line with no arguments and an icon extractor. It then builds a
 * configuration from fake settings, a recording utility and a real file reader and writer. The
 * tests cover loading, saving, validation, the error dialog and its editor start, the temporary
 * batch file, the icon and the running-second count. Config files are written and read as raw
 * bytes in the settings' config directory, so the asserts compare exactly what the writer
 * produced.
 */
#include <gtest/gtest.h>

#include "Container.h"
#include "FakeSettings.h"
#include "FileIO.h"
#include "Forms.h"
#include "Quorvel.AppConfig.h"
#include "Quorvel.CommandLine.h"
#include "Quorvel.Icons.h"
#include "Quorvel.Logger.h"
#include "Quorvel.UtilityFunctions.h"
#include "TestFolder.h"
#include "TextConv.h"

namespace {

// Fake settings whose chosen and default editor are plain fields, so a test can point the chosen
// editor at a file that exists or not and see which path is started.
class TEditorSettings : public TFakeSettings {
public:
  std::wstring EditorExe;
  // Expected verbatim in the recorded editor start when the chosen editor file does not exist; no
  // file is ever created at this path.
  std::wstring DefaultEditor = L"C:\\default\\editor.exe";
  std::wstring GetEditorExe() override { return EditorExe; }
  std::wstring GetDefaultEditor() override { return DefaultEditor; }
};

// Answers message boxes as told and records them and the editor starts instead of showing or
// starting anything.
class TRecordingUtility : public TUtility {
public:
  // The base utility needs an error handler; each recording utility gets its own.
  TRecordingUtility() : TUtility(std::make_shared<TErrorHandler>()) {}
  struct TBox {
    std::wstring Text, Caption;
    UINT Type;
  };
  struct TEditorStart {
    std::wstring Editor, Folder, Parameter;
  };
  // IDNO by default, so a validation dialog is declined and no editor is recorded unless a test
  // sets IDYES first.
  int Answer = IDNO;
  // Kept in call order, so Boxes[0] is the first dialog shown.
  std::vector<TBox> Boxes;
  std::vector<TEditorStart> Editors;

  // Returns the set answer whatever the box type, so yes/no and plain error boxes alike get it.
  int MessageBoxS(HWND, const std::wstring& lpText, const std::wstring& lpCaption, UINT uType) override {
    Boxes.push_back({lpText, lpCaption, uType});
    return Answer;
  }
  void LaunchEditor(const std::wstring& EditorExe, const std::wstring& DestPath,
                    const std::wstring& Parameter) override {
    Editors.push_back({EditorExe, DestPath, Parameter});
  }
};

class ApplicationConfigTest : public testing::Test {
protected:
  // Clearing first keeps registrations and singletons of an earlier test out. The command line
  // gets no arguments, so every switch keeps its default. Build comes after all registrations
  // because the container refuses to register after it.
  void SetUp() override {
    GlobalContainer().Clear();
    GlobalContainer().RegisterDelegate<ICommandLine>([] {
      return std::make_shared<TCommandLine>(std::make_shared<TUtility>(std::make_shared<TErrorHandler>()),
                                            std::vector<std::wstring>{});
    });
    GlobalContainer().RegisterType<IIconExtractor, TIconExtractor>();
    GlobalContainer().Build();
  }
  // Clearing again releases the singletons built during the test.
  void TearDown() override { GlobalContainer().Clear(); }

  // The reader, the writer and the config all share FSettings, so they use one config directory.
  // Sharing FUtility lets the asserts see every box and editor start of the object.
  std::shared_ptr<TApplicationConfig> NewConfig() {
    return std::make_shared<TApplicationConfig>(
        FSettings, GlobalContainer().Resolve<ICommandLine>(), FUtility, std::make_shared<TConfigFileReader>(FSettings),
        std::make_shared<TConfigFileWriter>(FSettings), std::make_shared<TConfigNullLogger>());
  }
  // Maps an identifier to its file inside the settings' config directory, e.g. "Job" to
  // "Job.yaml".
  std::wstring ConfigFile(const std::wstring& id) { return FSettings->GetConfigDirectory(id + L".yaml"); }
  void WriteConfig(const std::wstring& id, const std::string& text) { WriteBytes(ConfigFile(id), text); }

  std::shared_ptr<TEditorSettings> FSettings = std::make_shared<TEditorSettings>();
  std::shared_ptr<TRecordingUtility> FUtility = std::make_shared<TRecordingUtility>();
};

// A full file whose id line says Other, while tests load it as Backup_Home; the loaded identifier
// must come from the asked name. The script is a double-quoted scalar, so its escaped \r\n becomes
// a real CR LF on load. There is no report_enabled key, yet the loaded object reports as enabled.
const std::string BackupHome =
    "---\n"
    "id: Other\n"
    "exeFile: C:\\Program Files\\Backup\\tool.exe\n"
    "script: ! \"kopia snapshot create .\\r\\necho done\"\n"
    "post_exit_delay: 10\n"
    "report_days: 3\n"
    "monitor_method: emByProcessPath\n"
    "...\n";

}  // namespace

// Index is the first constructor argument, in the order of the checks, that is passed as null;
// every later one is null too. Name is the parameter name the exception must carry.
struct TMissingService {
  int Index;
  const wchar_t* Name;
};

class ApplicationConfigServices : public testing::TestWithParam<TMissingService> {};

// Every service from the one named onwards is missing; the first of them in the order of
// the checks is named.
TEST_P(ApplicationConfigServices, TheFirstMissingOneIsNamed) {
  const auto settings = std::make_shared<TFakeSettings>();
  const auto utility = std::make_shared<TUtility>(std::make_shared<TErrorHandler>());
  const int missingFrom = GetParam().Index;
  try {
    // Index 3 passes the settings, the command line and the reader. The writer, logger and utility
    // are null, and the exception must name ConfigFileWriter. So the writer is checked before the
    // utility, though the utility is the third constructor argument.
    TApplicationConfig config(
        missingFrom <= 0 ? nullptr : settings,
        missingFrom <= 1 ? nullptr : std::make_shared<TCommandLine>(utility, std::vector<std::wstring>{}),
        missingFrom <= 5 ? nullptr : utility,
        missingFrom <= 2 ? nullptr : std::make_shared<TConfigFileReader>(settings),
        missingFrom <= 3 ? nullptr : std::make_shared<TConfigFileWriter>(settings),
        missingFrom <= 4 ? nullptr : std::make_shared<TConfigNullLogger>());
    // Reached only if the constructor accepts a null service.
    FAIL();
  } catch (const EArgumentNullException& error) {
    EXPECT_EQ(error.ParameterName(), GetParam().Name);
  }
}

// The check order is settings, command line, reader, writer, logger, then utility, which differs
// from the order of the constructor's arguments.
INSTANTIATE_TEST_SUITE_P(Order, ApplicationConfigServices,
                         testing::Values(TMissingService{0, L"Settings"}, TMissingService{1, L"CommandLine"},
                                         TMissingService{2, L"ConfigFileReader"},
                                         TMissingService{3, L"ConfigFileWriter"}, TMissingService{4, L"ConfigLogger"},
                                         TMissingService{5, L"Utility"}));

// The getter reads emByProcessName while the saved file has an empty monitor_method, so what is
// written is the stored text, not the mapped value. Every key is written in a fixed order between
// "---" and "...", even when empty.
TEST_F(ApplicationConfigTest, AFreshObjectIsEmptyAndSavesWithoutReportingOrUnsafe) {
  const auto config = NewConfig();
  EXPECT_EQ(config->GetIdentifier(), L"");
  EXPECT_EQ(config->GetScriptLines(), L"");
  EXPECT_EQ(config->GetScriptDelay(), 0);
  EXPECT_EQ(config->GetExitMonitorMethod(), L"emByProcessName");
  EXPECT_FALSE(config->GetReportEnabled());
  EXPECT_EQ(config->GetReportDays(), 0);
  EXPECT_EQ(config->GetAppRunningSeconds(), 0);
  EXPECT_TRUE(config->SaveToFile(L"Fresh"));
  EXPECT_EQ(ReadBytes(ConfigFile(L"Fresh")),
            "---\nid: Fresh\nexeFile:\nexePath:\narguments:\nicon_file:\nicon_index: 0\nscript:\nscript_path:\n"
            "post_exit_delay: 0\nreport_enabled: false\nreport_days: 0\nmonitor_method:\n...\n");
}

struct TMonitorCase {
  const wchar_t* Set;
  const wchar_t* Get;
};

class MonitorMethodMapping : public ApplicationConfigTest, public testing::WithParamInterface<TMonitorCase> {};

// The match is exact and case-sensitive: only the three full names pass through. A short form, a
// different case or an empty text all read as emByProcessName.
TEST_P(MonitorMethodMapping, OnlyTheThreeNamesAreKept) {
  const auto config = NewConfig();
  config->SetExitMonitorMethod(GetParam().Set);
  EXPECT_EQ(config->GetExitMonitorMethod(), GetParam().Get);
}

INSTANTIATE_TEST_SUITE_P(Names, MonitorMethodMapping,
                         testing::Values(TMonitorCase{L"emByProcessId", L"emByProcessId"},
                                         TMonitorCase{L"emByProcessPath", L"emByProcessPath"},
                                         TMonitorCase{L"emByProcessName", L"emByProcessName"},
                                         TMonitorCase{L"byName", L"emByProcessName"},
                                         TMonitorCase{L"EmByProcessId", L"emByProcessName"},
                                         TMonitorCase{L"", L"emByProcessName"}));

// An unknown method from a file reads as by-name and raises no validation message. Saving writes
// the original text back unchanged, so a load and a save never rewrite the user's value.
TEST_F(ApplicationConfigTest, AnUnknownMethodFromAFileReadsAsByNameAndIsWrittenBackAsItWas) {
  WriteConfig(L"Job", "---\nmonitor_method: EmByProcessId\n...\n");
  const auto config = NewConfig();
  ASSERT_TRUE(config->LoadFromFile(L"Job"));
  EXPECT_EQ(config->GetExitMonitorMethod(), L"emByProcessName");
  // Checks every message, so no message may mention monitor_method at all.
  for (const std::wstring& message : config->ValidateConfig())
    EXPECT_EQ(message.find(L"monitor_method"), std::wstring::npos);
  config->SaveToFile(L"Job");
  EXPECT_NE(ReadBytes(ConfigFile(L"Job")).find("monitor_method: EmByProcessId\n"), std::string::npos);
}

TEST_F(ApplicationConfigTest, LoadingGivesTheFileValuesUnderTheAskedIdentifier) {
  WriteConfig(L"Backup_Home", BackupHome);
  const auto config = NewConfig();
  ASSERT_TRUE(config->LoadFromFile(L"Backup_Home"));
  EXPECT_EQ(config->GetIdentifier(), L"Backup_Home");
  EXPECT_EQ(config->GetExeFile(), L"C:\\Program Files\\Backup\\tool.exe");
  // The YAML escape \r\n arrives as a real CR LF pair in the script text.
  EXPECT_EQ(config->GetScriptLines(), L"kopia snapshot create .\r\necho done");
  EXPECT_EQ(config->GetScriptDelay(), 10);
  EXPECT_TRUE(config->GetReportEnabled());
  EXPECT_EQ(config->GetReportDays(), 3);
  EXPECT_EQ(config->GetExitMonitorMethod(), L"emByProcessPath");
  // A successful load shows no dialog.
  EXPECT_TRUE(FUtility->Boxes.empty());
}

// An existing but empty file makes LoadFromFile return false rather than throw. It shows one error
// box and leaves every earlier value in place.
TEST_F(ApplicationConfigTest, AnUnreadableFileKeepsTheEarlierConfigurationAndSaysSo) {
  WriteConfig(L"Backup_Home", BackupHome);
  WriteConfig(L"Broken", "");
  const auto config = NewConfig();
  ASSERT_TRUE(config->LoadFromFile(L"Backup_Home"));
  EXPECT_FALSE(config->LoadFromFile(L"Broken"));
  ASSERT_EQ(FUtility->Boxes.size(), 1u);
  // The reason on the line below the message.
  EXPECT_EQ(FUtility->Boxes[0].Text,
            L"The configuration file could not be loaded. Please check the parameters of Quorvel\n"
            L"The YAML text holds no document");
  EXPECT_EQ(FUtility->Boxes[0].Caption, L"Error!");
  // A type of 0 is a plain OK box with no icon.
  EXPECT_EQ(FUtility->Boxes[0].Type, 0u);
  EXPECT_EQ(config->GetIdentifier(), L"Backup_Home");
  EXPECT_EQ(config->GetScriptDelay(), 10);
}

// Unlike an unreadable file, a missing one throws EConfigFileNotFound and shows no box, and the
// loaded values stay.
TEST_F(ApplicationConfigTest, AMissingFileIsNotFoundAndChangesNothing) {
  WriteConfig(L"Backup_Home", BackupHome);
  const auto config = NewConfig();
  ASSERT_TRUE(config->LoadFromFile(L"Backup_Home"));
  EXPECT_THROW(config->LoadFromFile(L"Nowhere"), EConfigFileNotFound);
  EXPECT_EQ(config->GetIdentifier(), L"Backup_Home");
  EXPECT_TRUE(FUtility->Boxes.empty());
}

// Saving under another name changes the id line written, not the object's own identifier.
TEST_F(ApplicationConfigTest, SavingUnderAnotherIdentifierWritesWhatTheWriterWritesAndKeepsTheObject) {
  WriteConfig(L"Backup_Home", BackupHome);
  const auto config = NewConfig();
  ASSERT_TRUE(config->LoadFromFile(L"Backup_Home"));
  EXPECT_TRUE(config->SaveToFile(L"Other"));
  EXPECT_EQ(config->GetIdentifier(), L"Backup_Home");
  const std::string saved = ReadBytes(ConfigFile(L"Other"));
  // rfind with position 0 succeeds only when the text starts with the given prefix.
  EXPECT_EQ(saved.rfind("---\nid: Other\n", 0), 0u) << saved;
  // The reader and writer on their own, given the same file and identifier, produce the same
  // bytes, so SaveToFile adds nothing beyond what the writer writes.
  const auto dto = TConfigFileReader(FSettings).LoadFromFile(L"Backup_Home");
  TConfigFileWriter(FSettings).SaveToFile(L"Other", *dto);
  EXPECT_EQ(ReadBytes(ConfigFile(L"Other")), saved);
}

TEST_F(ApplicationConfigTest, SavingUnderAnIdentifierThatIsNoFileNameIsRefused) {
  const auto config = NewConfig();
  // A name with a parent step and a separator would leave the config directory, so it throws
  // instead of writing.
  EXPECT_THROW(config->SaveToFile(L"..\\Elsewhere"), Exception);
}

TEST_F(ApplicationConfigTest, AFreshObjectMissesTheProgramTheScriptAndThenTheIdentifier) {
  const auto config = NewConfig();
  // Messages come in a fixed order: program, script, then identifier.
  EXPECT_EQ(config->ValidateConfig(), (TStrings{L"The configuration variable \"exeFile\" must not be empty.",
                                                L"The configuration variable \"script\" must not be empty.",
                                                L"The configuration variable \"id\" must not be empty."}));
  // The validator given null yields the same list as ValidateConfig on the object.
  EXPECT_EQ(config->GetValidator()->ValidateConfiguration(nullptr), config->ValidateConfig());
}

// Without a program nothing can run: said by name before anything starts or is logged, not as
// an unsigned application "".
class EmptyProgram : public ApplicationConfigTest, public testing::WithParamInterface<const char*> {};

TEST_P(EmptyProgram, IsToldAsSuch) {
  // The file has a script but may lack a usable exeFile. The identifier comes from the asked name,
  // so only the program can be missing.
  WriteConfig(L"Job", std::string("---\nscript: echo\n") + GetParam() + "...\n");
  const auto config = NewConfig();
  ASSERT_TRUE(config->LoadFromFile(L"Job"));
  EXPECT_EQ(config->ValidateConfig(), TStrings{L"The configuration variable \"exeFile\" must not be empty."});
}

// Covers an absent key, a null value, an empty quoted string, a sequence and a mapping; each
// counts as an empty program.
INSTANTIATE_TEST_SUITE_P(Forms, EmptyProgram,
                         testing::Values("", "exeFile:\n", "exeFile: ''\n", "exeFile: [C:\\tool.exe]\n",
                                         "exeFile: {path: C:\\tool.exe}\n"));

// Written is the raw YAML text of post_exit_delay; Refused says whether the range message is
// expected.
struct TDelayCase {
  const char* Written;
  bool Refused;
};

class PostExitDelayRange : public ApplicationConfigTest, public testing::WithParamInterface<TDelayCase> {};

// The countdown keeps tenths in 32 bits; a longer delay is refused by name instead of wrapping
// into none or some other one.
TEST_P(PostExitDelayRange, ADelayTheCountdownCannotHoldIsRefused) {
  // A real two-byte file makes the program exist, so the delay is the only thing that can raise a
  // message.
  TTestFolder folder;
  WriteBytes(folder / L"tool.exe", "MZ");
  WriteConfig(L"Job", "---\nexeFile: " + WideToUtf8(folder / L"tool.exe") +
                          "\nscript: echo\npost_exit_delay: " + GetParam().Written + "\n...\n");
  const auto config = NewConfig();
  ASSERT_TRUE(config->LoadFromFile(L"Job"));
  // 214748364 tenths is 2147483640, which fits below the 32-bit maximum of 2147483647; 214748365
  // tenths would be 2147483650, which does not.
  const TStrings expected =
      GetParam().Refused
          ? TStrings{L"The configuration variable \"post_exit_delay\" must not be greater than 214748364."}
          : TStrings{};
  EXPECT_EQ(config->ValidateConfig(), expected);
}

// 4294967297 is 2^32 + 1 and would wrap to 1 if cut to 32 bits, yet it must still be refused.
// Negative values, even below the 32-bit range, raise no message here.
INSTANTIATE_TEST_SUITE_P(EdgeValues, PostExitDelayRange,
                         testing::Values(TDelayCase{"0", false}, TDelayCase{"214748364", false},
                                         TDelayCase{"214748365", true}, TDelayCase{"2147483647", true},
                                         TDelayCase{"2147483648", true}, TDelayCase{"4294967297", true},
                                         TDelayCase{"99999999999", true}, TDelayCase{"-1", false},
                                         TDelayCase{"-2147483649", false}, TDelayCase{"-99999999999", false}));

// Setting both paths to an existing folder leaves exactly two faults: the missing program and the
// missing icon file, in that order.
TEST_F(ApplicationConfigTest, AMissingExecutableIsReportedBeforeAMissingIconFile) {
  TTestFolder folder;
  const auto config = NewConfig();
  config->SetIdentifier(L"Job");
  config->SetScriptLines(L"echo");
  config->SetExeFile(folder / L"tool.exe");
  config->SetIconFile(folder / L"tool.ico");
  config->SetExePath(folder.Path());
  config->SetScriptPath(folder.Path());
  const TStrings errors = config->ValidateConfig();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find(L"exeFile"), std::wstring::npos);
  EXPECT_NE(errors[1].find(L"icon_file"), std::wstring::npos);
}

TEST_F(ApplicationConfigTest, AValidConfigurationShowsNothing) {
  TTestFolder folder;
  // A two-byte file at the path is enough for the program check to pass.
  WriteBytes(folder / L"tool.exe", "MZ");
  const auto config = NewConfig();
  config->SetIdentifier(L"Job");
  config->SetExeFile(folder / L"tool.exe");
  config->SetScriptLines(L"echo");
  EXPECT_TRUE(config->IsValidConfig());
  EXPECT_TRUE(FUtility->Boxes.empty());
}

// IsValidConfig shows one yes/no error box: a header naming the identifier, a blank line, each
// message ended by CR LF, a blank line, then the question. Declining starts no editor, and the
// application is terminated either way.
TEST_F(ApplicationConfigTest, ErrorsAreListedAndDeclinedTheProgramEndsWithoutEditor) {
  const auto config = NewConfig();
  config->SetIdentifier(L"Job");
  EXPECT_FALSE(config->IsValidConfig());
  ASSERT_EQ(FUtility->Boxes.size(), 1u);
  EXPECT_EQ(FUtility->Boxes[0].Text,
            L"The following errors occurred when checking the configuration \"Job\":\r\n\r\n"
            L"The configuration variable \"exeFile\" must not be empty.\r\n"
            L"The configuration variable \"script\" must not be empty.\r\n\r\n"
            L"Would you like to open the configuration file in an editor?");
  EXPECT_EQ(FUtility->Boxes[0].Type, static_cast<UINT>(MB_YESNO | MB_ICONERROR));
  EXPECT_TRUE(FUtility->Editors.empty());
  EXPECT_TRUE(Application().Terminated());
}

// The chosen editor path names no existing file, so the default editor is started. It starts in
// the config directory with the config file, in double quotes, as its only parameter.
TEST_F(ApplicationConfigTest, AcceptedTheConfigurationFileOpensInTheDefaultEditorWhenTheChosenOneIsMissing) {
  FUtility->Answer = IDYES;
  FSettings->EditorExe = FSettings->GetConfigDirectory(L"missing-editor.exe");
  const auto config = NewConfig();
  config->SetIdentifier(L"Job");
  config->HandleValidationErrors({L"one", L"two"});
  ASSERT_EQ(FUtility->Editors.size(), 1u);
  EXPECT_EQ(FUtility->Editors[0].Editor, L"C:\\default\\editor.exe");
  EXPECT_EQ(FUtility->Editors[0].Folder, FSettings->GetConfigDirectory());
  EXPECT_EQ(FUtility->Editors[0].Parameter, L"\"" + ConfigFile(L"Job") + L"\"");
  // The handed messages are joined by CR LF and followed by a blank line.
  EXPECT_NE(FUtility->Boxes[0].Text.find(L"one\r\ntwo\r\n\r\n"), std::wstring::npos);
  EXPECT_TRUE(Application().Terminated());
}

TEST_F(ApplicationConfigTest, AnExistingChosenEditorIsUsed) {
  FUtility->Answer = IDYES;
  FSettings->EditorExe = FSettings->GetConfigDirectory(L"editor.exe");
  WriteBytes(FSettings->EditorExe, "MZ");
  const auto config = NewConfig();
  config->SetIdentifier(L"Job");
  config->HandleValidationErrors({L"one"});
  ASSERT_EQ(FUtility->Editors.size(), 1u);
  EXPECT_EQ(FUtility->Editors[0].Editor, FSettings->EditorExe);
}

// Quoted into the editor's command line, such a name could add arguments of its own.
TEST_F(ApplicationConfigTest, AnIdentifierThatIsNoFileNameStartsNoEditor) {
  // Even when the user accepts, an identifier holding quotes starts no editor, and the application
  // still ends.
  FUtility->Answer = IDYES;
  const auto config = NewConfig();
  config->SetIdentifier(L"a\" /evil \"b");
  config->HandleValidationErrors({L"one"});
  EXPECT_TRUE(FUtility->Editors.empty());
  EXPECT_TRUE(Application().Terminated());
}

// The script is split at CR; each line gets CR LF, under an "@echo off" line and over an empty
// last line. Each new write removes the previous file. Releasing the object removes the last file
// and also the reserved name without its ".cmd" ending.
TEST_F(ApplicationConfigTest, TheBatchFileHoldsTheScriptAndGoesWithTheObject) {
  auto config = NewConfig();
  EXPECT_EQ(config->GetBatchFileName(), L"");
  config->SetScriptLines(L"kopia snapshot create .\recho done");
  const std::wstring first = config->WriteBatchFile();
  EXPECT_EQ(ReadBytes(first), "@echo off\r\nkopia snapshot create .\r\necho done\r\n\r\n");
  EXPECT_EQ(config->GetBatchFileName(), first);
  const std::wstring second = config->WriteBatchFile();
  EXPECT_FALSE(FileExists(first));
  EXPECT_TRUE(FileExists(second));
  config.reset();
  EXPECT_FALSE(FileExists(second));
  EXPECT_FALSE(FileExists(second.substr(0, second.size() - 4)));
}

TEST_F(ApplicationConfigTest, TheIconFallsBackToOneAlways) {
  const auto config = NewConfig();
  config->SetExeFile(L"C:\\nowhere\\tool.exe");
  // Even with a program that does not exist, some icon is returned.
  TUniqueIcon icon = config->GetIcon(32);
  EXPECT_TRUE(icon);
}

// Both flag values throw before a job was started, and no batch file is written.
TEST_F(ApplicationConfigTest, NoScriptRunsBeforeTheJobWasStarted) {
  const auto config = NewConfig();
  EXPECT_THROW(config->RunPostExecuteScript(false), Exception);
  EXPECT_THROW(config->RunPostExecuteScript(true), Exception);
  EXPECT_EQ(config->GetBatchFileName(), L"");
}

// Times are counted in days, so one second is 1/86400. A start below one day, as 0 or 0.99, reads
// as not started and gives 0. Otherwise only whole seconds count: 5.999 seconds gives 5, and a
// full day gives 86400.
TEST(RunningSeconds, ZeroBeforeTheStartAndWholeSecondsAfter) {
  EXPECT_EQ(RunningSecondsSince(0, 46000.5), 0);
  EXPECT_EQ(RunningSecondsSince(0.99, 46000.5), 0);
  const double second = 1.0 / 86400;
  EXPECT_EQ(RunningSecondsSince(46000.5, 46000.5 + 5 * second), 5);
  EXPECT_EQ(RunningSecondsSince(46000.5, 46000.5 + 5.999 * second), 5);
  EXPECT_EQ(RunningSecondsSince(46000.5, 46001.5), 86400);
}
