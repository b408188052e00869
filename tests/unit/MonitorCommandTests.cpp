/*
 * Tests TMonitorCommand, which takes a drive letter and an end callback, reads DriveFileName from
 * the drive root, checks it against the /password switch and the letter, and hands the script to
 * an executor. SetUp refills the global container with the real process creator, a waiter stub and
 * an executor factory. That factory stores the process and waiter in FRun and returns
 * TFakeExecutor, so most tests see what would run without running it. TRecordingUtility records
 * message boxes and error dialogs and answers boxes with Answer. MonitorCommandRun replaces these
 * registrations with the program's own and runs real scripts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "Container.h"
#include "MessagePump.h"
#include "Quorvel.Command.Monitor.h"
#include "Quorvel.CommandLine.h"
#include "Quorvel.Executor.h"
#include "Quorvel.Registrations.h"
#include "Quorvel.UtilityFunctions.h"
#include "TestPrograms.h"
#include "TextConv.h"

namespace {

// The defaulted == lets vector equality and ElementsAre compare whole recorded boxes.
struct TBox {
  std::wstring Text;
  std::wstring Caption;
  UINT Type;
  bool operator==(const TBox&) const = default;
};

// Found by argument-dependent lookup, so failing expectations print the caption, text and flags of
// each box.
void PrintTo(const TBox& box, std::ostream* os) {
  *os << testing::PrintToString(box.Caption) << ": " << testing::PrintToString(box.Text) << " (" << box.Type << ")";
}

// The real utility, except that message boxes and error dialogs are recorded and answered.
class TRecordingUtility : public TUtility {
public:
  // TUtility's constructor takes an error handler, so each recording utility gets its own
  // TErrorHandler.
  TRecordingUtility() : TUtility(std::make_shared<TErrorHandler>()) {}
  // Shows nothing and returns Answer, so a confirmation question is answered by the value the test
  // chose.
  int MessageBoxS(HWND, const std::wstring& lpText, const std::wstring& lpCaption, UINT uType) override {
    Boxes.push_back({lpText, lpCaption, uType});
    return Answer;
  }
  // Records the code and text in place of the error dialog.
  void DisplayWin32Error(uint32_t ErrorCode, const std::wstring& Information) override {
    Errors.emplace_back(ErrorCode, Information);
  }

  std::vector<TBox> Boxes;
  std::vector<std::pair<uint32_t, std::wstring>> Errors;
  // IDOK answers plain notices; the confirmation tests set IDYES or IDNO before the drive arrives.
  int Answer = IDOK;
};

// Records what the command hands the executor and ends the "run" with a chosen code.
struct TRunRecord {
  // Process and Waiter are the objects the factory received, kept so tests can inspect the command
  // line and the wait method.
  std::shared_ptr<ICreateProcess> Process;
  std::shared_ptr<IProcessExitWaiter> Waiter;
  int Executions = 0;
  // The initial background value shows that a foreground expectation was really set by Execute.
  TWaitMethod WaitMethod = TWaitMethod::wmWaitInBackground;
  bool AllowUnsafe = false;
  // 0 makes Execute call OnSuccess; any other value goes to OnError as the code, which the command
  // passes on to DisplayWin32Error.
  uint32_t Outcome = 0;
};

class TFakeExecutor : public IExecutor {
public:
  explicit TFakeExecutor(TRunRecord& record) : FRecord(record) {}
  // Both callbacks run before Execute returns, so the command's end is reported from inside this
  // call.
  void Execute(TWaitMethod WaitMethod, const TSuccessCallbackMethod& OnSuccess, const TErrorCallbackMethod& OnError,
               bool AllowUnsafe) override {
    ++FRecord.Executions;
    FRecord.WaitMethod = WaitMethod;
    FRecord.AllowUnsafe = AllowUnsafe;
    if (FRecord.Outcome == 0)
      OnSuccess();
    else
      OnError(FRecord.Outcome, nullptr);
  }

private:
  // FRecord is only a reference, so the fixture's FRun must outlive every executor made from it.
  TRunRecord& FRecord;
};

const std::wstring Caption = L"Quorvel";
const std::wstring NoLetter =
    L"The configuration file must contain a drive letter under “if.driveletter” (mandatory field)";
const TBox EjectReminder{L"You should eject the drive properly before disconnecting it from the PC", L"Batch finished",
                         MB_OK};
const TBox Question{L"A drive has been inserted and recognized. Would you like to start the batch now?", L"Confirm",
                    MB_YESNO | MB_ICONQUESTION};

// This file passes every check: letter E matches Run's default, the password Abc123 matches the
// default switch and meets the strength rule, and SetUp creates the script.
const char* const GoodFile = "if:\n  driveletter: E\n  password: Abc123\nthen:\n  execute: my scripts\\run me.cmd\n";

class MonitorCommandTest : public testing::Test {
protected:
  void SetUp() override {
    // The folder and script exist before each test; the refusal cases depend on "my scripts" being
    // a folder.
    std::filesystem::create_directories(FDrive.File(L"my scripts"));
    FDrive.Write(L"my scripts\\run me.cmd", "cd > where.txt\r\n");
    // Clearing first drops registrations left by an earlier test; TearDown clears again.
    GlobalContainer().Clear();
    GlobalContainer().RegisterType<ICreateProcess, TCreateProcess>();
    // The stub is registered under the name for emByProcessId, and the passing test asserts that
    // the command's waiter reports that method.
    GlobalContainer()
        .RegisterDelegate<IProcessExitWaiter>([] { return std::make_shared<TProcessExitWaiterStub>(); })
        .Implements(ExitMonitorMethodName(TExitMonitorMethod::emByProcessId));
    // The lambda captures this, so every executor records into the current test's FRun.
    GlobalContainer().RegisterDelegate<TExecutorFactory>([this] {
      return std::make_shared<TExecutorFactory>(
          [this](const std::shared_ptr<ICreateProcess>& process, const std::shared_ptr<IProcessExitWaiter>& waiter) {
            FRun.Process = process;
            FRun.Waiter = waiter;
            return std::make_shared<TFakeExecutor>(FRun);
          });
    });
    // Build must follow all registrations.
    GlobalContainer().Build();
  }
  void TearDown() override { GlobalContainer().Clear(); }

  class TProcessExitWaiterStub : public IProcessExitWaiter {
  public:
    // SetParameter ignores its value; GetIdentifier returns the method the stub is registered
    // under.
    void SetParameter(const Variant&) override {}
    TExitMonitorMethod GetIdentifier() override { return TExitMonitorMethod::emByProcessId; }
    bool ProcessExists() override { return false; }
  };

  // The drive file is rewritten each time and a new command is made, so each arrival starts from
  // the given arguments.
  void Arrive(const std::string& driveFile, wchar_t letter = L'E',
              std::vector<std::wstring> arguments = {L"/password:Abc123"}) {
    FDrive.Write(DriveFileName, driveFile);
    Run(*Command(std::move(arguments)), letter);
  }

  // The caller hears of every drive's end once, refused or run: the fake batch's before its start
  // returns, a real one's from the wait.
  void Run(IMonitorCommand& command, wchar_t letter) {
    int ended = 0;
    command.Run(letter, [&ended] { ++ended; });
    // Messages are pumped for up to 30000 ms; the letter is printed as a number because it may be
    // '\0'.
    EXPECT_TRUE(PumpUntil([&ended] { return ended > 0; }, 30000)) << "drive " << static_cast<int>(letter);
    // Exactly one end call is required, so ending twice also fails.
    EXPECT_EQ(ended, 1) << "drive " << static_cast<int>(letter);
  }

  std::shared_ptr<TMonitorCommand> Command(std::vector<std::wstring> arguments = {L"/password:Abc123"}) {
    const auto commandLine = std::make_shared<TCommandLine>(FUtility, arguments);
    const std::wstring root = FDrive.Path();
    // The resolver ignores the letter and always returns FDrive's path, so the letter can only be
    // checked against the file's content or the letter itself.
    return std::make_shared<TMonitorCommand>(commandLine, FUtility, [root](wchar_t) { return root; });
  }

  // FDrive.Path() ends in a backslash: file names are appended to it directly, and the run test
  // removes the backslash before comparing.
  TTempFolder FDrive;
  std::shared_ptr<TRecordingUtility> FUtility = std::make_shared<TRecordingUtility>();
  TRunRecord FRun;
};

}  // namespace

// With no drive file, the command is silent: no box and no run.
TEST_F(MonitorCommandTest, ADriveWithoutTheFileShowsAndRunsNothing) {
  Run(*Command(), L'E');
  EXPECT_TRUE(FUtility->Boxes.empty());
  EXPECT_EQ(FRun.Executions, 0);
}

TEST_F(MonitorCommandTest, AFolderNamedLikeTheFileDoesNotCount) {
  // A folder bearing the file's name is treated like a missing file.
  std::filesystem::create_directories(FDrive.File(DriveFileName));
  Run(*Command(), L'E');
  EXPECT_TRUE(FUtility->Boxes.empty());
  EXPECT_EQ(FRun.Executions, 0);
}

TEST_F(MonitorCommandTest, APassingFileRunsTheScriptWithTheInterpreterInTheForeground) {
  Arrive(GoodFile);
  ASSERT_EQ(FRun.Executions, 1);
  EXPECT_EQ(FRun.Process->GetExecutable(), FUtility->GetComspec());
  // Around the quoted path comes a second pair of quotes, which the interpreter's /c strips; for a
  // root C:\T\, this gives /c ""C:\T\my scripts\run me.cmd"".
  EXPECT_EQ(FRun.Process->GetParameterString(), L"/c \"\"" + FDrive.Path() + L"my scripts\\run me.cmd\"\"");
  EXPECT_EQ(FRun.Process->GetExecutableRootPath(), FDrive.Path());
  EXPECT_FALSE(FRun.Process->GetShowWindowMinimized());
  EXPECT_FALSE(FRun.Process->GetAllowUnsafe());
  EXPECT_EQ(FRun.Waiter->GetIdentifier(), TExitMonitorMethod::emByProcessId);
  EXPECT_EQ(FRun.WaitMethod, TWaitMethod::wmWaitInForeground);
  EXPECT_TRUE(FRun.AllowUnsafe);
  EXPECT_THAT(FUtility->Boxes, testing::ElementsAre(EjectReminder));
  EXPECT_TRUE(FUtility->Errors.empty());
}

// "&" and "^" are literal inside the quoted command and a single "%" has no partner: the
// interpreter gets exactly the file. (Wine's interpreter splits at "&" where Windows does not,
// so the command line is what can be tested here.)
TEST_F(MonitorCommandTest, ScriptNamesWithInterpreterCharactersRunAsOneQuotedName) {
  // Only "x&y.cmd" needs the extra folder; the other two scripts lie in the root.
  std::filesystem::create_directories(FDrive.File(L"s"));
  for (const std::wstring script : {L"s\\x&y.cmd", L"a^b.cmd", L"100%.cmd"}) {
    FDrive.Write(script, "cd > where.txt\r\n");
    // FRun is reset on each pass so Executions counts only this script, while Boxes keeps growing
    // to three reminders.
    FRun = TRunRecord();
    // The name is single-quoted in the YAML so that the backslash, "&" and "%" reach the command
    // unchanged.
    Arrive("if: {driveletter: E, password: Abc123}\nthen: {execute: '" + WideToUtf8(script) + "'}\n");
    ASSERT_EQ(FRun.Executions, 1) << WideToUtf8(script);
    EXPECT_EQ(FRun.Process->GetParameterString(), L"/c \"\"" + FDrive.Path() + script + L"\"\"");
  }
  EXPECT_EQ(FUtility->Boxes, std::vector<TBox>(3, EjectReminder));
}

// A "%" pair would let the interpreter change the command: refused, with a message that says so.
TEST_F(MonitorCommandTest, AScriptNameWithAPercentPairIsRefusedWithItsReason) {
  // The script exists, so the refusal comes from its name, not from a missing file.
  FDrive.Write(L"%OS%.cmd", "cd > where.txt\r\n");
  Arrive("if: {driveletter: E, password: Abc123}\nthen: {execute: '%OS%.cmd'}\n");
  EXPECT_EQ(FRun.Executions, 0);
  EXPECT_THAT(FUtility->Boxes,
              testing::ElementsAre(TBox{L"The script name under “then.execute” holds two “%” signs: the command "
                                        L"interpreter would put the value of a variable in place of the text between "
                                        L"them. The batch is not executed.",
                                        Caption, MB_OK}));
}

TEST_F(MonitorCommandTest, AFailedScriptShowsItsCodeAsAWindowsError) {
  // Code 2 makes the fake run fail; the reminder is then left out, and the error dialog gets the
  // code with empty information.
  FRun.Outcome = 2;
  Arrive(GoodFile);
  EXPECT_TRUE(FUtility->Boxes.empty());
  EXPECT_THAT(FUtility->Errors, testing::ElementsAre(std::pair<uint32_t, std::wstring>(2, L"")));
}

struct RefusalCase {
  const char* name;
  std::string file;
  std::vector<std::wstring> arguments;
  std::vector<TBox> boxes;
};

// Uses the same fixture, with each RefusalCase as parameter.
class MonitorCommandRefusal : public MonitorCommandTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(MonitorCommandRefusal, ShowsAtMostOneMessageAndRunsNothing) {
  Arrive(GetParam().file, L'E', GetParam().arguments);
  EXPECT_EQ(FUtility->Boxes, GetParam().boxes);
  EXPECT_EQ(FRun.Executions, 0);
}

// Unparsable YAML, an empty file, a top-level list and unreadable bytes all end as a missing drive
// letter. A script path that names a folder or climbs above the drive reads as a missing script.
// "123456" fails the strength rule for lacking a letter. A missing switch, or one differing only
// in case, refuses silently.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorCommandRefusal,
    testing::Values(
        RefusalCase{"not_yaml", "if: [unclosed\n", {L"/password:Abc123"}, {{NoLetter, Caption, MB_OK}}},
        RefusalCase{"empty_file", "", {L"/password:Abc123"}, {{NoLetter, Caption, MB_OK}}},
        RefusalCase{
            "top_level_list", "- if:\n    driveletter: E\n", {L"/password:Abc123"}, {{NoLetter, Caption, MB_OK}}},
        RefusalCase{
            "binary_garbage", std::string("\xFF\xFE\0\0\x01", 5), {L"/password:Abc123"}, {{NoLetter, Caption, MB_OK}}},
        RefusalCase{
            "wrong_letter",
            "if: {driveletter: F, password: Abc123}\nthen: {execute: my scripts\\run me.cmd}\n",
            {L"/password:Abc123"},
            {{L"The drive was mounted under an incorrect drive letter. The batch is not executed.", Caption, MB_OK}}},
        RefusalCase{"script_is_a_folder",
                    "if: {driveletter: E, password: Abc123}\nthen: {execute: my scripts}\n",
                    {L"/password:Abc123"},
                    {{L"The configuration file must contain a script name under “then.execute” (mandatory field)",
                      Caption, MB_OK}}},
        RefusalCase{"script_above_the_drive",
                    "if: {driveletter: E, password: Abc123}\nthen: {execute: my scripts\\..\\..\\run.cmd}\n",
                    {L"/password:Abc123"},
                    {{L"The configuration file must contain a script name under “then.execute” (mandatory field)",
                      Caption, MB_OK}}},
        RefusalCase{"weak_password",
                    "if: {driveletter: E, password: 123456}\nthen: {execute: my scripts\\run me.cmd}\n",
                    {L"/password:123456"},
                    {{L"Passwords need 6 characters with at least one lowercase and uppercase letter and one digit.",
                      Caption, MB_OK}}},
        RefusalCase{"no_switch", GoodFile, {}, {}},
        RefusalCase{"switch_differs_in_case", GoodFile, {L"/password:abc123"}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(MonitorCommandTest, TheAnswerNoStopsTheBatchWithoutAFurtherMessage) {
  // "TRUE" in capitals still asks; IDNO ends the batch with no reminder.
  FUtility->Answer = IDNO;
  Arrive(std::string(GoodFile) + "  confirm: TRUE\n");
  EXPECT_THAT(FUtility->Boxes, testing::ElementsAre(Question));
  EXPECT_EQ(FRun.Executions, 0);
}

TEST_F(MonitorCommandTest, TheAnswerYesStartsTheBatch) {
  FUtility->Answer = IDYES;
  Arrive(std::string(GoodFile) + "  confirm: true\n");
  EXPECT_THAT(FUtility->Boxes, testing::ElementsAre(Question, EjectReminder));
  EXPECT_EQ(FRun.Executions, 1);
}

TEST_F(MonitorCommandTest, ConfirmWrittenAsYesAsksNothing) {
  // "yes" is not read as true, so no question is asked and the batch runs at once.
  Arrive(std::string(GoodFile) + "  confirm: yes\n");
  EXPECT_THAT(FUtility->Boxes, testing::ElementsAre(EjectReminder));
  EXPECT_EQ(FRun.Executions, 1);
}

TEST_F(MonitorCommandTest, AnythingButALetterNamesNoDrive) {
  FDrive.Write(DriveFileName, GoodFile);
  // The file is present and the resolver would find it for any letter, yet none of these
  // characters leads to a box or a run.
  for (const wchar_t letter : {L'\0', L'\\', L'.', L'1'}) Run(*Command(), letter);
  EXPECT_TRUE(FUtility->Boxes.empty());
  EXPECT_EQ(FRun.Executions, 0);
}

TEST_F(MonitorCommandTest, MissingServicesAreNamed) {
  const auto commandLine = std::make_shared<TCommandLine>(FUtility, std::vector<std::wstring>{});
  // Each missing service raises EArgumentNullException at construction.
  EXPECT_THROW(TMonitorCommand(nullptr, FUtility), EArgumentNullException);
  EXPECT_THROW(TMonitorCommand(commandLine, nullptr), EArgumentNullException);
  try {
    // TMonitorConfig's exception text must name the missing Utility parameter.
    TMonitorConfig(commandLine, nullptr);
    FAIL();
  } catch (const EArgumentNullException& e) {
    EXPECT_NE(e.Message().find(L"Utility"), std::wstring::npos);
  }
}

// The real executor and command interpreter: the script runs in the drive's root and its
// exit code decides between the reminder and the error dialog.
class MonitorCommandRun : public MonitorCommandTest {
protected:
  void SetUp() override {
    // The base SetUp still creates the script; its container registrations are then discarded and
    // replaced by the program's own.
    MonitorCommandTest::SetUp();
    Application().Initialize(L"MonitorCommandTests");
    GlobalContainer().Clear();
    RegisterContainer(GlobalContainer());
  }
};

TEST_F(MonitorCommandRun, TheScriptRunsInTheDrivesRootAndItsSuccessRemindsToEject) {
  Arrive(GoodFile);
  EXPECT_THAT(FUtility->Boxes, testing::ElementsAre(EjectReminder));
  EXPECT_TRUE(FUtility->Errors.empty());
  std::wstring root = FDrive.Path();
  root.pop_back();
  // The script's "cd > where.txt" writes the working folder followed by CRLF, which shows it ran
  // in the drive root.
  EXPECT_EQ(ReadText(FDrive.File(L"where.txt")), WideToUtf8(root) + "\r\n");
}

TEST_F(MonitorCommandRun, AnExitCodeReachesTheErrorDialog) {
  // The real script now exits with 2, which must reach DisplayWin32Error as in the fake-executor
  // test.
  FDrive.Write(L"my scripts\\run me.cmd", "exit /b 2\r\n");
  Arrive(GoodFile);
  EXPECT_TRUE(FUtility->Boxes.empty());
  EXPECT_THAT(FUtility->Errors, testing::ElementsAre(std::pair<uint32_t, std::wstring>(2, L"")));
}
