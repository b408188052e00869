/*
 * Tests of TExecCommand. It takes a configuration and a command line and, for an /exec: switch,
 * loads the named configuration, validates it, applies any /delay: switch and executes the job.
 * Most tests use a NiceMock configuration and validator: ValidatesTo records each delay set and
 * counts Execute calls. The last group wires the real TApplicationConfig with its file reader and
 * writer and a TSilentUtility that collects message boxes, over files written into the fake
 * settings' config directory. Failures surface as EConfigFileError with the validator's lines, or
 * as EConfigFileNotFound passed through unchanged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Container.h"
#include "FakeSettings.h"
#include "FileIO.h"
#include "Quorvel.AppConfig.h"
#include "Quorvel.Command.Exec.h"
#include "Quorvel.CommandLine.h"
#include "Quorvel.Icons.h"
#include "Quorvel.Logger.h"
#include "Quorvel.UtilityFunctions.h"
#include "TestFolder.h"
#include "TextConv.h"

using testing::_;
using testing::NiceMock;
using testing::Return;
using testing::Throw;

namespace {

// Mocks every IApplicationConfig method. The fixture wraps it in NiceMock, so calls that have no
// expectation pass silently.
class TMockConfig : public IApplicationConfig {
public:
  MOCK_METHOD(std::wstring, GetIdentifier, (), (override));
  MOCK_METHOD(void, SetIdentifier, (const std::wstring&), (override));
  MOCK_METHOD(std::wstring, GetExeFile, (), (override));
  MOCK_METHOD(void, SetExeFile, (const std::wstring&), (override));
  MOCK_METHOD(std::wstring, GetExePath, (), (override));
  MOCK_METHOD(void, SetExePath, (const std::wstring&), (override));
  MOCK_METHOD(std::wstring, GetParameters, (), (override));
  MOCK_METHOD(void, SetParameters, (const std::wstring&), (override));
  MOCK_METHOD(std::wstring, GetIconFile, (), (override));
  MOCK_METHOD(void, SetIconFile, (const std::wstring&), (override));
  MOCK_METHOD(int32_t, GetIconIndex, (), (override));
  MOCK_METHOD(void, SetIconIndex, (int32_t), (override));
  MOCK_METHOD(std::wstring, GetScriptLines, (), (override));
  MOCK_METHOD(void, SetScriptLines, (const std::wstring&), (override));
  MOCK_METHOD(std::wstring, GetScriptPath, (), (override));
  MOCK_METHOD(void, SetScriptPath, (const std::wstring&), (override));
  MOCK_METHOD(int32_t, GetScriptDelay, (), (override));
  MOCK_METHOD(void, SetScriptDelay, (int32_t), (override));
  MOCK_METHOD(std::wstring, GetExitMonitorMethod, (), (override));
  MOCK_METHOD(void, SetExitMonitorMethod, (const std::wstring&), (override));
  MOCK_METHOD(int32_t, GetReportDays, (), (override));
  MOCK_METHOD(bool, GetReportEnabled, (), (override));
  MOCK_METHOD(void, SetReportDays, (int32_t), (override));
  MOCK_METHOD(void, SetReportEnabled, (bool), (override));
  MOCK_METHOD(int32_t, GetAppRunningSeconds, (), (override));
  MOCK_METHOD(TUniqueIcon, GetIcon, (int), (override));
  MOCK_METHOD(bool, LoadFromFile, (const std::wstring&), (override));
  MOCK_METHOD(bool, SaveToFile, (const std::wstring&), (override));
  MOCK_METHOD(void, Execute, (), (override));
  MOCK_METHOD(void, RunPostExecuteScript, (bool), (override));
  MOCK_METHOD(bool, ExecuteScriptManually, (const std::wstring&, std::function<void(uint32_t)>), (override));
  MOCK_METHOD(std::shared_ptr<IApplicationConfigValidator>, GetValidator, (), (override));
};

class TMockValidator : public IApplicationConfigValidator {
public:
  MOCK_METHOD(TStrings, ValidateConfiguration, (const std::shared_ptr<IApplicationConfig>&), (override));
};

// A real TCommandLine over the given arguments, so switches such as /exec: and /delay: are parsed
// as in the program.
std::shared_ptr<ICommandLine> CommandLine(const std::vector<std::wstring>& arguments) {
  return std::make_shared<TCommandLine>(std::make_shared<TUtility>(std::make_shared<TErrorHandler>()), arguments);
}

class ExecCommandTest : public testing::Test {
protected:
  TExecCommand Command(const std::vector<std::wstring>& arguments) {
    return TExecCommand(FConfig, CommandLine(arguments));
  }
  // The configuration loads and its validator answers with these lines; the delay the job has
  // when it is executed is kept in `DelayAtExecution`.
  void ValidatesTo(const TStrings& errors) {
    // SetScriptDelay stores into Delay, and Execute copies Delay at the moment it is called.
    // DelayAtExecution therefore shows the delay in force when the job ran, not one set later.
    ON_CALL(*FConfig, SetScriptDelay(_)).WillByDefault([this](int32_t delay) { Delay = delay; });
    ON_CALL(*FConfig, Execute()).WillByDefault([this] {
      ++Executions;
      DelayAtExecution = Delay;
    });
    // The load and the validator lookup are each expected once, the load with the exact name from
    // the /exec: switch.
    EXPECT_CALL(*FConfig, LoadFromFile(std::wstring(L"Backup"))).WillOnce(Return(true));
    EXPECT_CALL(*FConfig, GetValidator()).WillOnce(Return(FValidator));
    // Matched by address: holding the configuration here would keep both mocks alive.
    const IApplicationConfig* config = FConfig.get();
    EXPECT_CALL(*FValidator,
                ValidateConfiguration(testing::Truly(
                    [config](const std::shared_ptr<IApplicationConfig>& given) { return given.get() == config; })))
        .WillOnce(Return(errors));
  }

  // A job runs only through Execute; the other calls are the command's own business.
  std::shared_ptr<NiceMock<TMockConfig>> FConfig = std::make_shared<NiceMock<TMockConfig>>();
  std::shared_ptr<NiceMock<TMockValidator>> FValidator = std::make_shared<NiceMock<TMockValidator>>();
  static constexpr int32_t ConfiguredDelay = 12;
  // Starts at the configured 12, so a run without SetScriptDelay records 12.
  int32_t Delay = ConfiguredDelay;
  // Stays -1 until Execute runs.
  int32_t DelayAtExecution = -1;
  int Executions = 0;
};

}  // namespace

// The constructor checks the configuration before the command line: with both null it names
// Config, and with only the command line null it names CommandLine. If nothing is thrown, named
// stays empty and the comparison fails.
TEST(ExecCommand, TheFirstMissingServiceIsNamed) {
  const struct {
    std::shared_ptr<IApplicationConfig> Config;
    const wchar_t* Missing;
  } cases[] = {{nullptr, L"Config"}, {std::make_shared<TMockConfig>(), L"CommandLine"}};
  for (const auto& test : cases) {
    std::wstring named;
    try {
      TExecCommand(test.Config, nullptr);
    } catch (const EArgumentNullException& error) {
      named = error.ParameterName();
    }
    EXPECT_EQ(named, test.Missing);
  }
}

class ExecCommandWithoutJob : public ExecCommandTest, public testing::WithParamInterface<std::vector<std::wstring>> {};

TEST_P(ExecCommandWithoutJob, RunLoadsAndExecutesNothing) {
  EXPECT_CALL(*FConfig, LoadFromFile(_)).Times(0);
  EXPECT_CALL(*FConfig, Execute()).Times(0);
  EXPECT_NO_THROW(Command(GetParam()).Run());
}

// No arguments, an /exec: without a name, and switches that name no job; none of them loads or
// executes anything.
INSTANTIATE_TEST_SUITE_P(Switches, ExecCommandWithoutJob,
                         testing::Values(std::vector<std::wstring>{}, std::vector<std::wstring>{L"/exec:"},
                                         std::vector<std::wstring>{L"/config", L"/delay:5"}));

struct TDelayCase {
  std::vector<std::wstring> Arguments;
  int32_t AppliedDelay;  // -1: the configured delay stays
};

class ExecCommandDelay : public ExecCommandTest, public testing::WithParamInterface<TDelayCase> {};

TEST_P(ExecCommandDelay, AValidJobRunsOnceWithTheDelayOfTheSwitch) {
  ValidatesTo({});
  Command(GetParam().Arguments).Run();
  EXPECT_EQ(Executions, 1);
  EXPECT_EQ(DelayAtExecution, GetParam().AppliedDelay >= 0 ? GetParam().AppliedDelay : ConfiguredDelay);
}

// A delay of 0 or 30 is applied, while negative values such as -1 and -7 leave the configured 12.
INSTANTIATE_TEST_SUITE_P(Switches, ExecCommandDelay,
                         testing::Values(TDelayCase{{L"/exec:Backup"}, -1},
                                         TDelayCase{{L"/exec:Backup", L"/delay:0"}, 0},
                                         TDelayCase{{L"/exec:Backup", L"/delay:30"}, 30},
                                         TDelayCase{{L"/exec:Backup", L"/delay:-1"}, -1},
                                         TDelayCase{{L"/exec:Backup", L"/delay:-7"}, -1}));

// FAIL catches Run returning normally. The error names the identifier and keeps the validator's
// lines in order, and Execute is never reached.
TEST_F(ExecCommandTest, ValidationErrorsEndTheRunWithTheirLinesInOrderAndNoJob) {
  ValidatesTo({L"first", L"second"});
  try {
    Command({L"/exec:Backup", L"/delay:3"}).Run();
    FAIL();
  } catch (const EConfigFileError& error) {
    EXPECT_EQ(error.Message(), L"Error in config file Backup");
    EXPECT_EQ(error.FErrorList, (TStrings{L"first", L"second"}));
  }
  EXPECT_EQ(Executions, 0);
}

// The load said why; messages about values it never read would only mislead. The run still
// ends in the configuration error, so the launcher asks how to go on instead of staying idle.
TEST_F(ExecCommandTest, AFailedLoadEndsInTheConfigurationErrorWithoutLines) {
  // A load that returns false skips the validator entirely.
  EXPECT_CALL(*FConfig, LoadFromFile(std::wstring(L"Backup"))).WillOnce(Return(false));
  EXPECT_CALL(*FConfig, GetValidator()).Times(0);
  EXPECT_CALL(*FConfig, Execute()).Times(0);
  try {
    Command({L"/exec:Backup"}).Run();
    FAIL();
  } catch (const EConfigFileError& error) {
    EXPECT_EQ(error.Message(), L"Error in config file Backup");
    EXPECT_TRUE(error.FErrorList.empty());
  }
}

TEST_F(ExecCommandTest, AMissingConfigurationPassesUnchanged) {
  // The not-found exception thrown by the load leaves Run unchanged, message included, and no job
  // is executed.
  EXPECT_CALL(*FConfig, LoadFromFile(std::wstring(L"Gone")))
      .WillOnce(Throw(EConfigFileNotFound(L"The configuration file \"Gone.yaml\" was not found")));
  EXPECT_CALL(*FConfig, Execute()).Times(0);
  try {
    Command({L"/exec:Gone"}).Run();
    FAIL();
  } catch (const EConfigFileNotFound& error) {
    EXPECT_EQ(error.Message(), L"The configuration file \"Gone.yaml\" was not found");
  }
}

namespace {

// Records the message boxes of the configuration object instead of showing them.
class TSilentUtility : public TUtility {
public:
  // Gives the base utility a real error handler; only the message boxes are replaced.
  TSilentUtility() : TUtility(std::make_shared<TErrorHandler>()) {}
  // Records the text and answers IDOK, as if the box had been confirmed.
  int MessageBoxS(HWND, const std::wstring& lpText, const std::wstring&, UINT) override {
    Boxes.push_back(lpText);
    return IDOK;
  }
  std::vector<std::wstring> Boxes;
};

// The real configuration object with its file reader and validator.
class ExecCommandWithConfigFiles : public testing::Test {
protected:
  // Registers a command line without arguments and the real icon extractor in the global
  // container, which is cleared again after each test.
  void SetUp() override {
    GlobalContainer().Clear();
    GlobalContainer().RegisterDelegate<ICommandLine>([] { return CommandLine({}); });
    GlobalContainer().RegisterType<IIconExtractor, TIconExtractor>();
    GlobalContainer().Build();
  }
  void TearDown() override { GlobalContainer().Clear(); }

  // The same command line object goes to both the configuration and the command. Configuration
  // files are read from and written to the fake settings' config directory.
  TExecCommand Command(const std::wstring& identifier) {
    const auto commandLine = CommandLine({L"/exec:" + identifier});
    return TExecCommand(std::make_shared<TApplicationConfig>(
                            FSettings, commandLine, FUtility, std::make_shared<TConfigFileReader>(FSettings),
                            std::make_shared<TConfigFileWriter>(FSettings), std::make_shared<TConfigNullLogger>()),
                        commandLine);
  }

  std::shared_ptr<TFakeSettings> FSettings = std::make_shared<TFakeSettings>();
  std::shared_ptr<TSilentUtility> FUtility = std::make_shared<TSilentUtility>();
};

}  // namespace

// One message with the reason below it, and none about the values that were never read.
TEST_F(ExecCommandWithConfigFiles, AnUnreadableFileIsReportedWithItsReasonAndNothingElse) {
  WriteBytes(FSettings->GetConfigDirectory(L"Broken.yaml"), "exeFile: C:\\tool.exe\n\tscript: echo\n");
  auto command = Command(L"Broken");
  EXPECT_THROW(command.Run(), EConfigFileError);
  ASSERT_EQ(FUtility->Boxes.size(), 1u);
  const std::wstring& text = FUtility->Boxes[0];
  EXPECT_TRUE(text.starts_with(L"The configuration file could not be loaded. Please check the parameters of Quorvel\n"))
      << WideToUtf8(text);
  EXPECT_NE(text.find(L"(line 2, column 1)"), std::wstring::npos) << WideToUtf8(text);
  // Nothing ran, so no seconds were counted.
  EXPECT_EQ(command.GetSecondsRunning(), 0);
}

// Named before anything runs, is logged or is reported, not as an unsigned application "".
TEST_F(ExecCommandWithConfigFiles, AConfigurationWithoutProgramIsAnErrorBeforeTheRun) {
  // exeFile is an empty sequence and is reported as empty. The error comes back in FErrorList, and
  // no message box is shown.
  WriteBytes(FSettings->GetConfigDirectory(L"NoProgram.yaml"), "---\nexeFile: []\nscript: echo\n...\n");
  auto command = Command(L"NoProgram");
  try {
    command.Run();
    FAIL();
  } catch (const EConfigFileError& error) {
    EXPECT_EQ(error.FErrorList, TStrings{L"The configuration variable \"exeFile\" must not be empty."});
  }
  EXPECT_TRUE(FUtility->Boxes.empty());
  EXPECT_EQ(command.GetSecondsRunning(), 0);
}

TEST_F(ExecCommandWithConfigFiles, AnIdentifierWithAPathIsNotFound) {
  WriteBytes(FSettings->GetConfigDirectory(L"Job.yaml"), "---\nid: Job\n...\n");
  // Although Job.yaml exists, "..\\Job" is not found, just like a name that has no file.
  EXPECT_THROW(Command(L"..\\Job").Run(), EConfigFileNotFound);
  EXPECT_THROW(Command(L"Missing").Run(), EConfigFileNotFound);
}
