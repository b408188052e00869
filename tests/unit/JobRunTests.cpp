/*
 * Runs the job "nightly" of TApplicationConfig from start to end and turns each visible effect of
 * the run into data a test can compare. JobRunBase points the global container, the default event
 * bus and the application at recording doubles, writes the job as a YAML file and sends its
 * webhook to a local receiver. JobRun swaps the program and the script for TFakeExecutor. That
 * executor appends to a shared trace and keeps each executor's callbacks, so a test chooses when
 * the program or the script ends. JobRunReal keeps the real executors, waiters and database
 * logger, and checks the stored rows and webhook calls of actual runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <regex>
#include <stdexcept>

// Winsock must come before windows.h, which the project headers include.
#include "WebhookReceiver.h"

#include "Container.h"
#include "EventBus.h"
#include "FakeSettings.h"
#include "MessagePump.h"
#include "Quorvel.AppConfig.h"
#include "Quorvel.BatchText.h"
#include "Quorvel.CommandLine.h"
#include "Quorvel.Database.h"
#include "Quorvel.Events.h"
#include "Quorvel.Executor.h"
#include "Quorvel.Logger.h"
#include "Quorvel.Monitor.ByProcessId.h"
#include "Quorvel.Monitor.ByProcessName.h"
#include "Quorvel.Monitor.ByProcessPath.h"
#include "Quorvel.UtilityFunctions.h"
#include "Quorvel.WindowRegistrations.h"
#include "TestPrograms.h"
#include "TextConv.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// One line per thing the run did, in the order it did them.
using TTrace = std::vector<std::string>;

// Turns each logger call into a numbered trace line: 1 start with the executable, 2 program
// success, 3 error with its code, 4 script start, 5 script end, 6 script cancelled. These are the
// same numbers as the EventId values expected from the database logger in JobRunReal.
class TTracingLogger : public IConfigLogger {
public:
  explicit TTracingLogger(TTrace& trace) : FTrace(trace) {}
  void LogStart(const std::wstring&, const std::wstring& ExeFile) override { Add("log 1 " + WideToUtf8(ExeFile)); }
  void LogEndSuccess(const std::wstring&, double ElapsedTime) override {
    EXPECT_GE(ElapsedTime, 0.0);
    Add("log 2");
  }
  void LogEndError(const std::wstring&, uint32_t Win32ErrorCode) override {
    Add("log 3 " + std::to_string(Win32ErrorCode));
  }
  void LogScriptStart(const std::wstring&) override { Add("log 4"); }
  void LogScriptCanceled(const std::wstring&) override { Add("log 6"); }
  void LogScriptEnd(const std::wstring&, double) override { Add("log 5"); }

  // The event (by its number) whose logging raises, and what it raises.
  int Failing = 0;
  // By default this throws the project's own Exception; JobRunLogFailure swaps in a standard
  // exception or std::bad_alloc, to show that each kind is reported the same way.
  std::function<void()> Raise = [] { throw Exception(L"disk full"); };

private:
  // The line is recorded before anything is raised, so the trace still shows the event whose
  // logging failed. The match is a prefix: with Failing = 2, "log 2" raises, but "log 3 2" does
  // not.
  void Add(const std::string& line) {
    FTrace.push_back(line);
    if (Failing && line.rfind("log " + std::to_string(Failing), 0) == 0) Raise();
  }
  TTrace& FTrace;
};

// The real utility with message boxes and the error dialog recorded instead of shown.
class TRecordingUtility : public TUtility {
public:
  // Built on a fresh TErrorHandler, so everything apart from the message boxes and the command
  // interpreter lookup is the real TUtility.
  TRecordingUtility() : TUtility(std::make_shared<TErrorHandler>()) {}
  int MessageBoxS(HWND, const std::wstring& lpText, const std::wstring& lpCaption, UINT uType) override {
    Boxes.push_back(lpCaption + L"|" + lpText + L"|" + std::to_wstring(uType));
    return IDOK;
  }
  std::wstring GetComspec() override {
    // Fails the way a missing cmd.exe would, with ERROR_FILE_NOT_FOUND; the script-start test
    // expects this to show up in the log as code 2.
    if (NoComspec) throw EOSError(ERROR_FILE_NOT_FOUND, L"cmd.exe");
    return TUtility::GetComspec();
  }
  std::vector<std::wstring> Boxes;
  bool NoComspec = false;
};

// Keeps each Win32 error dialog as a pair of its code and its information text instead of showing
// it, e.g. (1, L"FConfigLogger.LogEndError").
class TRecordingErrorHandler : public IErrorHandler {
public:
  void DisplayWin32Error(uint32_t ErrorCode, const std::wstring& Information, const std::wstring&) override {
    Dialogs.emplace_back(ErrorCode, Information);
  }
  int MessageBoxS(HWND, const std::wstring&, const std::wstring&, UINT) override { return IDOK; }
  std::vector<std::pair<uint32_t, std::wstring>> Dialogs;
};

// A waiter that only tells its kind.
class TNamedWaiter : public IProcessExitWaiter {
public:
  // Parameters are ignored and ProcessExists says false; JobRun reads only the identifier, to
  // learn which waiter the configuration chose.
  explicit TNamedWaiter(TExitMonitorMethod method) : FMethod(method) {}
  void SetParameter(const Variant&) override {}
  TExitMonitorMethod GetIdentifier() override { return FMethod; }
  bool ProcessExists() override { return false; }

private:
  TExitMonitorMethod FMethod;
};

// What one executor was handed; the background one completes when the test says so.
struct TExecution {
  // The callbacks are stored with the rest, so a test can call OnSuccess or OnError later, even
  // repeatedly, and act as the program or the script ending.
  std::shared_ptr<ICreateProcess> Process;
  TExitMonitorMethod Waiter;
  TWaitMethod Wait;
  bool AllowUnsafe;
  TSuccessCallbackMethod OnSuccess;
  TErrorCallbackMethod OnError;
};

// Held by reference by every TFakeExecutor, so a test sets it before Execute and each executor
// reads it at the moment it is called.
struct TPlan {
  uint32_t StartError = 0;      // the program's failed start
  bool Untrusted = false;       // the program is refused
  bool Raises = false;          // the program's executor fails with a Windows error 5
  uint32_t ScriptExitCode = 0;  // the script's outcome
  bool ScriptWaits = false;     // the script's end comes when the test calls its callback
};

// Tells program from script by wait method: the program is waited for in the background, the
// script in the foreground. Each call is traced as "program" or "script" and stored in the
// executions before any planned outcome happens.
class TFakeExecutor : public IExecutor {
public:
  TFakeExecutor(std::vector<TExecution>& executions, TTrace& trace, const TPlan& plan,
                std::shared_ptr<ICreateProcess> process, TExitMonitorMethod waiter)
      : FExecutions(executions), FTrace(trace), FPlan(plan), FProcess(std::move(process)), FWaiter(waiter) {}
  void Execute(TWaitMethod WaitMethod, const TSuccessCallbackMethod& OnSuccess, const TErrorCallbackMethod& OnError,
               bool AllowUnsafe) override {
    const bool background = WaitMethod == TWaitMethod::wmWaitInBackground;
    FTrace.push_back(background ? "program" : "script");
    FExecutions.push_back({FProcess, FWaiter, WaitMethod, AllowUnsafe, OnSuccess, OnError});
    if (background) {
      // A refusal or the Windows error is thrown out of Execute, while a start error comes back
      // through OnError during the call. With none of them planned, the program stays running
      // until the test calls a stored callback.
      if (FPlan.Untrusted) throw EDigitallyUnsigned(FProcess->GetExecutable());
      if (FPlan.Raises) throw EOSError(ERROR_ACCESS_DENIED, L"test");
      if (FPlan.StartError) OnError(FPlan.StartError, nullptr);
      return;
    }
    // The batch file is read during the call, while it still exists, so tests can check its text
    // after the run has removed it. With ScriptWaits the script stays open; otherwise it ends at
    // once with its planned code, 0 meaning success.
    Script = ReadText(BatchFileFromParameters(FProcess->GetParameterString()));
    if (FPlan.ScriptWaits) return;
    if (FPlan.ScriptExitCode == 0)
      OnSuccess();
    else
      OnError(FPlan.ScriptExitCode, nullptr);
  }
  // Static, so it outlives the executor and holds the text of the last script that any test ran.
  static inline std::string Script;

private:
  // Returns the path that ends with the first ".cmd" and starts just after the last double quote
  // before it: x "C:\t\run.cmd" y gives C:\t\run.cmd. With no quote, rfind gives npos, and npos +
  // 1 wraps to 0, so the path is taken from the start of the text.
  static std::wstring BatchFileFromParameters(const std::wstring& parameters) {
    const size_t first = parameters.find(L".cmd");
    const size_t start = parameters.rfind(L'"', first) + 1;
    return parameters.substr(start, first + 4 - start);
  }
  std::vector<TExecution>& FExecutions;
  TTrace& FTrace;
  const TPlan& FPlan;
  std::shared_ptr<ICreateProcess> FProcess;
  TExitMonitorMethod FWaiter;
};

// The actions reported to the webhook, with their codes: "start", "end", "error=1".
std::vector<std::string> Actions(TWebhookReceiver& receiver) {
  std::vector<std::string> actions;
  // A request holding action=error&error=1 followed by " HTTP" yields "error=1"; action=start with
  // no error part yields "start"; a request with no action adds nothing.
  const std::regex action(R"(action=(\w+)(?:&error=(-?\d+))? HTTP)");
  for (const std::string& request : receiver.Requests()) {
    std::smatch match;
    if (std::regex_search(request, match, action))
      actions.push_back(match[1].str() + (match[2].matched ? "=" + match[2].str() : ""));
    // Every request, with or without an action, must carry the job's identifier between
    // ampersands.
    EXPECT_NE(request.find("&id=nightly&"), std::string::npos) << request;
  }
  return actions;
}

// Requests arrive on the receiver's thread; the run has sent them before it returns.
std::vector<std::string> ActionsWhenThere(TWebhookReceiver& receiver, size_t count) {
  // The result of PumpUntil is not checked: after 5000 ms the actions that did arrive are
  // returned, and the comparison shows what is missing.
  PumpUntil([&] { return receiver.Requests().size() >= count; }, 5000);
  return Actions(receiver);
}

// Each test gets a fresh temp folder, fake settings, a recording utility and error handler, and a
// webhook receiver. The run's services come from the global container, which SetUp refills and
// TearDown empties.
class JobRunBase : public testing::Test {
protected:
  void SetUp() override {
    Application().Initialize(L"JobRunTests");
    // Failures the application reports land in Shown as their messages; this is how tests see
    // failures that reach no Win32 dialog.
    Application().OnException = [this](std::exception_ptr error) { Shown.push_back(ExceptionMessage(error)); };
    // The webhook URL points at the receiver, so every request the run sends lands in FReceiver.
    FSettings->Webhook = FReceiver.Url() + L"/hook";
    // The container is cleared first so no registration from an earlier test is left. The
    // delegates hand out this fixture's own instances, so the configuration under test and the
    // assertions share them.
    GlobalContainer().Clear();
    GlobalContainer().RegisterDelegate<IErrorHandler>([this]() -> std::shared_ptr<IErrorHandler> { return FErrors; });
    GlobalContainer().RegisterDelegate<IUtility>([this]() -> std::shared_ptr<IUtility> { return FUtility; });
    GlobalContainer().RegisterType<ICreateProcess, TCreateProcess>();
    // The countdown is the launcher's window.
    RegisterLauncherWindows(GlobalContainer());
    // The file reader asks for /localconfig.
    GlobalContainer().RegisterDelegate<ICommandLine>(
        [this]() -> std::shared_ptr<ICommandLine> { return FCommandLine; });
    // Balloons and icon changes posted on the default bus become "balloon N" and "icon N" lines,
    // placed among the logger's lines in the order they happen. The fixture itself is the
    // subscriber key that TearDown removes.
    TEventBus::Default().RegisterSubscriberForEvents<IDisplayBalloonEvent>(
        this, [this](const std::shared_ptr<IDisplayBalloonEvent>& e) {
          FTrace.push_back("balloon " + std::to_string(e->GetMessageIndex()));
        });
    TEventBus::Default().RegisterSubscriberForEvents<IChangeIconEvent>(
        this, [this](const std::shared_ptr<IChangeIconEvent>& e) {
          FTrace.push_back("icon " + std::to_string(e->GetIconIndex()));
        });
  }
  void TearDown() override {
    // The subscription is removed first, because its lambdas capture this fixture.
    TEventBus::Default().UnregisterSubscriber(this);
    GlobalContainer().Clear();
    Application().OnException = nullptr;
    Application().Shutdown();
  }

  // A configuration of the job "nightly" written as a file and loaded, started with /exec
  // unless told otherwise.
  std::shared_ptr<TApplicationConfig> LoadConfig(const std::string& values, std::shared_ptr<IConfigLogger> logger,
                                                 std::vector<std::wstring> arguments = {L"/exec:nightly"}) {
    // Writes a YAML document, from "---" to "...", into the settings' config directory, with
    // script_path set to the temp folder ahead of the test's values; the file name matches the job
    // LoadFromFile(L"nightly") reads.
    std::ofstream(std::filesystem::path(FSettings->GetConfigDirectory(L"nightly.yaml")), std::ios::binary)
        << "---\nscript_path: " << WideToUtf8(FFolder.Path()) << "\n"
        << values << "...\n";
    // A new command line is made for each load and stored in the fixture, because the ICommandLine
    // delegate registered in SetUp hands out this field.
    FCommandLine = std::make_shared<TCommandLine>(FUtility, arguments);
    auto config = std::make_shared<TApplicationConfig>(
        FSettings, FCommandLine, FUtility, std::make_shared<TConfigFileReader>(FSettings),
        std::make_shared<TConfigFileWriter>(FSettings), std::move(logger));
    // The invalid-configuration test loads through here too, so a configuration naming a missing
    // program must still load.
    EXPECT_TRUE(config->LoadFromFile(L"nightly"));
    return config;
  }

  TTempFolder FFolder;
  std::shared_ptr<TFakeSettings> FSettings = std::make_shared<TFakeSettings>();
  std::shared_ptr<TRecordingUtility> FUtility = std::make_shared<TRecordingUtility>();
  std::shared_ptr<TRecordingErrorHandler> FErrors = std::make_shared<TRecordingErrorHandler>();
  std::shared_ptr<ICommandLine> FCommandLine;
  TWebhookReceiver FReceiver;
  TTrace FTrace;
  std::vector<std::wstring> Shown;
};

// The run with every service but the program and the script real.
class JobRun : public JobRunBase {
protected:
  void SetUp() override {
    JobRunBase::SetUp();
    // Each exit method gets a TNamedWaiter registered under that method's name, so the name the
    // configuration picks shows up as the Waiter of the execution.
    for (const auto method :
         {TExitMonitorMethod::emByProcessId, TExitMonitorMethod::emByProcessName, TExitMonitorMethod::emByProcessPath})
      GlobalContainer()
          .RegisterDelegate<IProcessExitWaiter>([method] { return std::make_shared<TNamedWaiter>(method); })
          .Implements(ExitMonitorMethodName(method));
    // Every executor made by this factory shares the same executions, trace and plan; each gets
    // the process that was created and only the waiter's identifier.
    GlobalContainer().RegisterDelegate<TExecutorFactory>([this] {
      return std::make_shared<TExecutorFactory>(
          [this](const std::shared_ptr<ICreateProcess>& process, const std::shared_ptr<IProcessExitWaiter>& waiter) {
            return std::make_shared<TFakeExecutor>(FExecutions, FTrace, FPlan, process, waiter->GetIdentifier());
          });
    });
    GlobalContainer().Build();
    // The program is a copy of the sleeper test program named tool.exe, the name the
    // untrusted-program box must show.
    FProgram = FFolder.Copy(L"sleeper.exe", L"tool.exe");
  }

  // A post_exit_delay of 0 means no countdown. The double-quoted YAML script has a carriage return
  // between its two commands, and the batch file writes them as two lines.
  std::shared_ptr<TApplicationConfig> Config(const std::string& more = "post_exit_delay: 0\n",
                                             std::vector<std::wstring> arguments = {L"/exec:nightly"}) {
    return LoadConfig("exeFile: " + WideToUtf8(FProgram) + "\nexePath: " + WideToUtf8(FFolder.Path()) +
                          "\narguments: 300 0\nscript: \"echo one\\recho two\"\nallow_unsafe: true\n" + more,
                      FLogger, std::move(arguments));
  }

  std::wstring FProgram;
  TPlan FPlan;
  std::vector<TExecution> FExecutions;
  std::shared_ptr<TTracingLogger> FLogger = std::make_shared<TTracingLogger>(FTrace);
};

}  // namespace

TEST_F(JobRun, AProgramThatEndsWellIsFollowedByItsScriptAndTheRunEnds) {
  const auto config = Config();
  config->Execute();
  const std::string start = "log 1 " + WideToUtf8(FProgram);
  // After Execute, only the start is logged, the program is handed over and balloon 0 is shown;
  // nothing more happens until the test ends the program.
  EXPECT_THAT(FTrace, ElementsAre(start, "program", "balloon 0"));
  ASSERT_EQ(FExecutions.size(), 1u);
  const TExecution& program = FExecutions[0];
  EXPECT_EQ(program.Process->GetExecutable(), FProgram);
  EXPECT_EQ(program.Process->GetExecutableRootPath(), FFolder.Path());
  EXPECT_EQ(program.Process->GetParameterString(), L"300 0");
  EXPECT_FALSE(program.Process->GetShowWindowMinimized());
  // monitor_method is not set here, and the program is waited for by name.
  EXPECT_EQ(program.Waiter, TExitMonitorMethod::emByProcessName);
  EXPECT_EQ(program.Wait, TWaitMethod::wmWaitInBackground);
  EXPECT_TRUE(program.AllowUnsafe);
  EXPECT_FALSE(Application().Terminated());
  // The start reaches the webhook while the program is still running.
  EXPECT_THAT(ActionsWhenThere(FReceiver, 1), ElementsAre("start"));

  // Ending the program well runs the rest within this call: success is logged, the script start is
  // logged, then icon 1 and balloon 1, the script itself and its end.
  program.OnSuccess();
  EXPECT_THAT(FTrace,
              ElementsAre(start, "program", "balloon 0", "log 2", "log 4", "icon 1", "balloon 1", "script", "log 5"));
  ASSERT_EQ(FExecutions.size(), 2u);
  const TExecution& script = FExecutions[1];
  EXPECT_EQ(script.Process->GetExecutable(), FUtility->GetComspec());
  EXPECT_EQ(script.Process->GetExecutableRootPath(), FFolder.Path());
  EXPECT_EQ(script.Waiter, TExitMonitorMethod::emByProcessId);
  EXPECT_EQ(script.Wait, TWaitMethod::wmWaitInForeground);
  EXPECT_TRUE(script.AllowUnsafe);
  // "@echo off" comes first, then one line for each script line, then a closing blank line.
  EXPECT_EQ(TFakeExecutor::Script, "@echo off\r\necho one\r\necho two\r\n\r\n");
  EXPECT_EQ(config->GetBatchFileName(), L"") << "the batch file goes when the script has ended";
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "end"));
  // With /exec:nightly and no countdown, the application is told to terminate when the run ends.
  EXPECT_TRUE(Application().Terminated());
  EXPECT_THAT(FErrors->Dialogs, IsEmpty());
  EXPECT_THAT(FUtility->Boxes, IsEmpty());
  EXPECT_GE(config->GetAppRunningSeconds(), 0);
}

TEST_F(JobRun, WithoutExecTheLauncherStaysAfterTheRun) {
  // A delay of -3 and no /exec: the script follows the program at once, and the application keeps
  // running.
  const auto config = Config("post_exit_delay: -3\n", {});
  config->Execute();
  FExecutions[0].OnSuccess();
  EXPECT_EQ(FTrace.back(), "log 5");
  EXPECT_FALSE(Application().Terminated());
}

struct TWaiterCase {
  const char* Configured;
  TExitMonitorMethod Used;
};

class JobRunWaiter : public JobRun, public testing::WithParamInterface<TWaiterCase> {};

TEST_P(JobRunWaiter, TheConfiguredMethodChoosesTheWaiter) {
  // Only the program's waiter follows monitor_method; the identifier recorded for the program is
  // compared.
  Config(std::string("monitor_method: ") + GetParam().Configured + "\n")->Execute();
  ASSERT_EQ(FExecutions.size(), 1u);
  EXPECT_EQ(FExecutions[0].Waiter, GetParam().Used);
}

// "byPath" is not a method name and gets the by-name waiter, the same as when monitor_method is
// left out.
INSTANTIATE_TEST_SUITE_P(Methods, JobRunWaiter,
                         testing::Values(TWaiterCase{"emByProcessId", TExitMonitorMethod::emByProcessId},
                                         TWaiterCase{"emByProcessPath", TExitMonitorMethod::emByProcessPath},
                                         TWaiterCase{"emByProcessName", TExitMonitorMethod::emByProcessName},
                                         TWaiterCase{"byPath", TExitMonitorMethod::emByProcessName}));

TEST_F(JobRun, AProgramEndingWithAFailureCodeShowsTheErrorAndRunsNoScript) {
  const auto config = Config();
  config->Execute();
  // A failing program ends the run. No script executor is made, and the code goes to the log, a
  // dialog and the webhook; the application stays open.
  FExecutions[0].OnError(1, nullptr);
  EXPECT_EQ(FTrace.back(), "log 3 1");
  EXPECT_EQ(FExecutions.size(), 1u);
  EXPECT_THAT(FErrors->Dialogs, ElementsAre(std::pair<uint32_t, std::wstring>(1, L"FConfigLogger.LogEndError")));
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "error=1"));
  EXPECT_FALSE(Application().Terminated());
}

// The code in the log stands for the failure; the user reads what actually went wrong, not
// "A device attached to the system is not functioning".
TEST_F(JobRun, AFailureOfTheWaitWithoutAWindowsCodeShowsItsOwnText) {
  const auto config = Config();
  config->Execute();
  // ERROR_GEN_FAILURE (31) comes with an exception: the log and the webhook get the code, while
  // the user gets the exception's text through Application().OnException and no Win32 dialog.
  FExecutions[0].OnError(ERROR_GEN_FAILURE, std::make_exception_ptr(Exception(L"the process list cannot be read")));
  EXPECT_EQ(FTrace.back(), "log 3 31");
  EXPECT_THAT(Shown, ElementsAre(L"the process list cannot be read"));
  EXPECT_TRUE(FErrors->Dialogs.empty());
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "error=31"));
  EXPECT_EQ(FExecutions.size(), 1u) << "no script after a failed wait";
}

// Nothing runs, so the tray is not told that it started; the running time counts from the
// attempt all the same.
TEST_F(JobRun, AFailedStartIsReportedAtOnceAndNotAnnouncedAsStarted) {
  FPlan.StartError = 740;  // the program asks for elevation
  const auto config = Config();
  config->Execute();
  // The start error arrives inside Execute, so no balloon 0 appears between "program" and the
  // logged error.
  EXPECT_THAT(FTrace, ElementsAre("log 1 " + WideToUtf8(FProgram), "program", "log 3 740"));
  EXPECT_THAT(FErrors->Dialogs, ElementsAre(std::pair<uint32_t, std::wstring>(740, L"FConfigLogger.LogEndError")));
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "error=740"));
  EXPECT_FALSE(Application().Terminated());
  ::Sleep(1100);
  // Waiting just over a second shows that the running seconds count from the attempt, though the
  // program never ran.
  EXPECT_GE(config->GetAppRunningSeconds(), 1);
}

TEST_F(JobRun, AScriptEndingWithAFailureCodeIsAnErrorOfTheRun) {
  // A script exit code of 2 is handled like a program failure: "log 3 2", a dialog and error=2,
  // the batch file removed and no termination.
  FPlan.ScriptExitCode = 2;
  const auto config = Config();
  config->Execute();
  FExecutions[0].OnSuccess();
  EXPECT_EQ(FTrace.back(), "log 3 2");
  EXPECT_THAT(FErrors->Dialogs, ElementsAre(std::pair<uint32_t, std::wstring>(2, L"FConfigLogger.LogEndError")));
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "error=2"));
  EXPECT_EQ(config->GetBatchFileName(), L"");
  EXPECT_FALSE(Application().Terminated());
}

TEST_F(JobRun, AnUntrustedProgramIsRefusedByItsFileName) {
  // The refusal comes out of Execute as EDigitallyUnsigned. It is shown as a plain box naming only
  // tool.exe and reported as error=11. No end is logged, and the application terminates.
  FPlan.Untrusted = true;
  const auto config = Config();
  config->Execute();
  EXPECT_THAT(FTrace, ElementsAre("log 1 " + WideToUtf8(FProgram), "program"));
  EXPECT_THAT(FUtility->Boxes,
              ElementsAre(L"Error!|This application \"tool.exe\" is not digitally signed and will not be executed. "
                          L"Please set \"Allow Unsafe\" to true to enable|0"));
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "error=11"));
  EXPECT_THAT(FErrors->Dialogs, IsEmpty());
  EXPECT_TRUE(Application().Terminated());
}

// The run is closed in the log and at the webhook before the caller hears of the failure.
TEST_F(JobRun, AnyOtherFailureOfTheStartClosesTheRunAndReachesTheCaller) {
  // The EOSError with code 5 leaves Execute, but only after "log 3 5" and error=5 at the webhook.
  FPlan.Raises = true;
  const auto config = Config();
  EXPECT_THROW(config->Execute(), EOSError);
  EXPECT_EQ(FTrace.back(), "log 3 5");
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "error=5"));
}

// Without a guard the failure would vanish in the executor's completion and the run stay open.
TEST_F(JobRun, AScriptThatCannotBeStartedIsAFailureThatIsShown) {
  // The lookup fails while the script is being started, inside the program's OnSuccess. It still
  // becomes "log 3 2", a shown message naming cmd.exe and error=2, and no script executor is made.
  FUtility->NoComspec = true;
  const auto config = Config();
  config->Execute();
  FExecutions[0].OnSuccess();
  EXPECT_EQ(FTrace.back(), "log 3 2");
  EXPECT_EQ(FExecutions.size(), 1u);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find(L"cmd.exe"), std::wstring::npos);
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "error=2"));
  EXPECT_EQ(config->GetBatchFileName(), L"");
  EXPECT_FALSE(Application().Terminated());
}

// The backup matters more than its log row: the run goes on and says so at its end, whatever
// the row's failure is (a thread the writer could not start, memory).
struct TLogFailureCase {
  // Name becomes the test's name; Reason is the text the box must quote.
  const char* Name;
  std::function<void()> Raise;
  const wchar_t* Reason;
};

class JobRunLogFailure : public JobRun, public testing::WithParamInterface<TLogFailureCase> {};

TEST_P(JobRunLogFailure, DoesNotStopTheRunAndIsToldAtItsEnd) {
  // Failing = 2 makes logging the program's success throw. The run still starts the script and
  // logs its end, the box reports the reason with MB_OK | MB_ICONERROR, and the webhook still gets
  // "end".
  FLogger->Failing = 2;
  FLogger->Raise = GetParam().Raise;
  const auto config = Config();
  config->Execute();
  FExecutions[0].OnSuccess();
  EXPECT_EQ(FTrace.back(), "log 5");
  EXPECT_THAT(FUtility->Boxes,
              ElementsAre(L"Error!|The run could not be recorded in the log: " + std::wstring(GetParam().Reason) +
                          L"|" + std::to_wstring(MB_OK | MB_ICONERROR)));
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "end"));
  EXPECT_TRUE(Application().Terminated());
}

// For std::bad_alloc the box must quote the exception's own text, "std::bad_alloc".
INSTANTIATE_TEST_SUITE_P(
    Failures, JobRunLogFailure,
    testing::Values(TLogFailureCase{"Ours", [] { throw Exception(L"disk full"); }, L"disk full"},
                    TLogFailureCase{"Standard", [] { throw std::runtime_error("no thread for the writer"); },
                                    L"no thread for the writer"},
                    TLogFailureCase{"OutOfMemory", [] { throw std::bad_alloc(); }, L"std::bad_alloc"}),
    [](const testing::TestParamInfo<TLogFailureCase>& test) { return std::string(test.param.Name); });

// The run's state decides: the script starts once, after the program's end, and a call or a
// callback that comes again (during the script or after the end) changes nothing.
TEST_F(JobRun, TheScriptRunsOnceAndTheRunEndsOnce) {
  // ScriptWaits keeps the script open, so the repeated calls below come both while the script runs
  // and after it has ended.
  FPlan.ScriptWaits = true;
  const auto config = Config();
  config->Execute();
  FExecutions[0].OnSuccess();
  ASSERT_EQ(FExecutions.size(), 2u);
  // RunPostExecuteScript throws while the script runs, whether it is given false or true.
  EXPECT_THROW(config->RunPostExecuteScript(false), Exception);
  EXPECT_THROW(config->RunPostExecuteScript(true), Exception);
  // Repeated program callbacks during the script change nothing. The script's first OnSuccess ends
  // the run, and its later callbacks are ignored.
  FExecutions[0].OnSuccess();
  FExecutions[0].OnError(1, nullptr);
  FExecutions[1].OnSuccess();
  FExecutions[1].OnSuccess();
  FExecutions[1].OnError(2, nullptr);
  EXPECT_THROW(config->RunPostExecuteScript(false), Exception);
  EXPECT_EQ(FExecutions.size(), 2u);
  EXPECT_THAT(FTrace, ElementsAre("log 1 " + WideToUtf8(FProgram), "program", "balloon 0", "log 2", "log 4", "icon 1",
                                  "balloon 1", "script", "log 5"));
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "end"));
  EXPECT_THAT(FErrors->Dialogs, IsEmpty());
  // Pumping for 300 ms gives any late webhook request time to arrive; there must still be exactly
  // two.
  PumpFor(300);
  EXPECT_EQ(FReceiver.Requests().size(), 2u);
}

// "Execute now": the script alone, logged by the run's own steps, told to nobody but the caller.
struct TManualCase {
  const char* Name;
  uint32_t ExitCode;
  // The whole trace one run by hand must leave, from its start to its end.
  std::vector<std::string> Trace;
};

class JobRunByHand : public JobRun, public testing::WithParamInterface<TManualCase> {};

TEST_P(JobRunByHand, IsLoggedLikeTheLaunchersScriptAndEndsOnce) {
  FPlan.ScriptExitCode = GetParam().ExitCode;
  // ScriptWaits keeps the script open, so a second manual start can be tried while it runs.
  FPlan.ScriptWaits = true;
  // A delay of 30 and no /exec; the expected traces hold no countdown, and the application must
  // not terminate.
  const auto config = Config("post_exit_delay: 30\n", {});
  std::vector<uint32_t> ended;
  const auto onEnded = [&ended](uint32_t code) { ended.push_back(code); };
  // True means the script was started; the second call gives false and makes no executor.
  ASSERT_TRUE(config->ExecuteScriptManually(L"by hand", onEnded));
  EXPECT_FALSE(config->ExecuteScriptManually(L"by hand", onEnded)) << "a second run while the first goes on";
  ASSERT_EQ(FExecutions.size(), 1u);
  EXPECT_EQ(FExecutions[0].Wait, TWaitMethod::wmWaitInForeground);
  EXPECT_FALSE(FExecutions[0].Process->GetShowWindowMinimized());
  EXPECT_THAT(ended, IsEmpty());
  if (GetParam().ExitCode == 0)
    FExecutions[0].OnSuccess();
  else
    FExecutions[0].OnError(GetParam().ExitCode, nullptr);
  EXPECT_EQ(FTrace, GetParam().Trace);
  // onEnded hears the script's code once, 0 or 3.
  EXPECT_THAT(ended, ElementsAre(GetParam().ExitCode));
  EXPECT_EQ(config->GetBatchFileName(), L"");
  EXPECT_THAT(FErrors->Dialogs, IsEmpty());
  EXPECT_FALSE(Application().Terminated());
  // Once it has ended, the next run may start.
  EXPECT_TRUE(config->ExecuteScriptManually(L"by hand", onEnded));
  PumpFor(300);
  // Neither manual run sends anything to the webhook.
  EXPECT_THAT(FReceiver.Requests(), IsEmpty());
}

// A successful run ends with "log 5"; the failing one logs "log 3 3" and then "log 2".
INSTANTIATE_TEST_SUITE_P(Outcomes, JobRunByHand,
                         testing::Values(TManualCase{"Success", 0, {"log 1 by hand", "log 4", "script", "log 5"}},
                                         TManualCase{
                                             "Failure", 3, {"log 1 by hand", "log 4", "script", "log 3 3", "log 2"}}),
                         [](const testing::TestParamInfo<TManualCase>& test) { return std::string(test.param.Name); });

TEST_F(JobRun, AnInvalidConfigurationRunsNothingAndReportsNothing) {
  // The program's path does not exist. Execute shows one box, logs and runs nothing, sends no
  // request, and terminates because of /exec.
  const auto config = LoadConfig("exeFile: C:\\nowhere\\tool.exe\n", FLogger);
  config->Execute();
  EXPECT_THAT(FTrace, IsEmpty());
  EXPECT_EQ(FUtility->Boxes.size(), 1u);
  EXPECT_TRUE(Application().Terminated());
  PumpFor(300);
  EXPECT_THAT(FReceiver.Requests(), IsEmpty());
}

TEST_F(JobRun, AConfigurationRunsItsJobOnce) {
  const auto config = Config();
  config->Execute();
  // A second Execute on the same configuration throws Exception and makes no second executor.
  EXPECT_THROW(config->Execute(), Exception);
  EXPECT_EQ(FExecutions.size(), 1u);
}

// A countdown: Esc skips the script, Enter starts it; either way the run then ends.
struct TCountdownCase {
  // Esc true posts the cancel event and false the start event; After is the trace from the
  // program's end on.
  bool Esc;
  std::vector<std::string> After;
};

class JobRunCountdown : public JobRun, public testing::WithParamInterface<TCountdownCase> {};

TEST_P(JobRunCountdown, TheCountdownWindowDecidesAboutTheScript) {
  const auto config = Config("post_exit_delay: 30\n");
  config->Execute();
  // The trace is cleared, so it holds only what follows the program's end.
  FTrace.clear();
  FExecutions[0].OnSuccess();
  EXPECT_THAT(FTrace, ElementsAre("log 2"));
  // The countdown is found by its window class and title, and must be visible once the program has
  // ended.
  const auto window = [] { return ::FindWindowW(L"Quorvel.DelayForm", L"Delayed script execution"); };
  ASSERT_TRUE(window() && ::IsWindowVisible(window()));
  if (GetParam().Esc)
    TEventBus::Default().Post<ICancelExecutionEvent>(std::make_shared<TCancelExecutionEvent>());
  else
    TEventBus::Default().Post<IStartExecutionEvent>(std::make_shared<TStartExecutionEvent>());
  // The events are handled through the window's message queue, so the test pumps until the run has
  // logged its end.
  ASSERT_TRUE(PumpUntil([this] { return FTrace.back() == "log 5"; }, 5000));
  EXPECT_EQ(FTrace, GetParam().After);
  EXPECT_FALSE(::IsWindowVisible(window()));
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "end"));
  EXPECT_TRUE(Application().Terminated());
}

INSTANTIATE_TEST_SUITE_P(Keys, JobRunCountdown,
                         testing::Values(TCountdownCase{true, {"log 2", "log 6", "log 5"}},
                                         TCountdownCase{false,
                                                        {"log 2", "log 4", "icon 1", "balloon 1", "script", "log 5"}}));

// The window outlives the configuration; a late callback must find nothing to run.
TEST_F(JobRun, AConfigurationReleasedDuringTheCountdownReportsItsRunCancelled) {
  // The configuration is released during the countdown, after the stored callbacks are dropped.
  // The webhook then gets error=1223, and a cancel posted later logs nothing more.
  auto config = Config("post_exit_delay: 30\n");
  config->Execute();
  FExecutions[0].OnSuccess();
  FExecutions.clear();
  config.reset();
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "error=1223"));
  TEventBus::Default().Post<ICancelExecutionEvent>(std::make_shared<TCancelExecutionEvent>());
  PumpFor(300);
  EXPECT_EQ(FTrace.back(), "log 2");
}

// The program's end has been asked for (Exit, or the end step with a box open) when the
// program's end or the countdown's end comes: the run records what happened and starts nothing.
struct TLateCompletionCase {
  // More is extra YAML; CountdownFirst decides whether the program ends before Terminate, with the
  // countdown open, or after it.
  const char* Name;
  const char* More;
  bool CountdownFirst;
};

class JobRunLateCompletion : public JobRun, public testing::WithParamInterface<TLateCompletionCase> {};

TEST_P(JobRunLateCompletion, StartsNoScriptOnceTheProgramEnds) {
  const auto config = Config(GetParam().More);
  config->Execute();
  FTrace.clear();
  if (GetParam().CountdownFirst) FExecutions[0].OnSuccess();
  // The application's end is asked for; in the countdown case the program has already ended and
  // the countdown is still showing.
  Application().Terminate();
  if (GetParam().CountdownFirst) {
    // Enter: the countdown ends at its next tick and calls back from its window's queue.
    TEventBus::Default().Post<IStartExecutionEvent>(std::make_shared<TStartExecutionEvent>());
    const auto window = [] { return ::FindWindowW(L"Quorvel.DelayForm", L"Delayed script execution"); };
    // Waits until the countdown window has hidden itself at its tick.
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(window()); }, 5000));
  } else {
    FExecutions[0].OnSuccess();
  }
  PumpFor(300);
  // Only the program's success is logged. No script executor and no batch file follow, the webhook
  // gets error=1223, and a run by hand is refused.
  EXPECT_THAT(FTrace, ElementsAre("log 2"));
  EXPECT_EQ(FExecutions.size(), 1u);
  EXPECT_EQ(config->GetBatchFileName(), L"");
  EXPECT_THAT(ActionsWhenThere(FReceiver, 2), ElementsAre("start", "error=1223"));
  EXPECT_FALSE(config->ExecuteScriptManually(L"by hand", nullptr)) << "no run by hand either";
  EXPECT_THAT(FErrors->Dialogs, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Steps, JobRunLateCompletion,
                         testing::Values(TLateCompletionCase{"ProgramEnd", "post_exit_delay: 0\n", false},
                                         TLateCompletionCase{"CountdownEnd", "post_exit_delay: 30\n", true}),
                         [](const testing::TestParamInfo<TLateCompletionCase>& test) {
                           return std::string(test.param.Name);
                         });

// The command interpreter reads a batch file line by line while it runs: a run released while
// its script goes on (the launcher ended) leaves the file to the script; once the script has
// ended, the file goes.
struct TReleaseCase {
  const char* Name;
  // Chooses whether the script's success comes before the configuration is released.
  bool ScriptEnded;
};

class JobRunReleased : public JobRun, public testing::WithParamInterface<TReleaseCase> {};

TEST_P(JobRunReleased, KeepsTheBatchFileOnlyWhileItsScriptRuns) {
  FPlan.ScriptWaits = true;
  auto config = Config();
  config->Execute();
  FExecutions[0].OnSuccess();
  const std::wstring batchFile = config->GetBatchFileName();
  // The batch file exists once the script has started.
  ASSERT_FALSE(batchFile.empty());
  if (GetParam().ScriptEnded) FExecutions[1].OnSuccess();
  config.reset();
  const bool exists = ::GetFileAttributesW(batchFile.c_str()) != INVALID_FILE_ATTRIBUTES;
  // After the release the file remains only if the script had not ended. The test then deletes it,
  // along with the same name minus its last four characters.
  EXPECT_EQ(exists, !GetParam().ScriptEnded);
  ::DeleteFileW(batchFile.c_str());
  ::DeleteFileW(batchFile.substr(0, batchFile.size() - 4).c_str());
}

INSTANTIATE_TEST_SUITE_P(Scripts, JobRunReleased,
                         testing::Values(TReleaseCase{"Running", false}, TReleaseCase{"Ended", true}),
                         [](const testing::TestParamInfo<TReleaseCase>& test) { return std::string(test.param.Name); });

// Real programs, real executors and waiters, the database logger on a fresh log.db3.
class JobRunReal : public JobRunBase {
protected:
  void SetUp() override {
    JobRunBase::SetUp();
    // Real waiters are registered under their method names, TExecutor is the default IExecutor
    // with its dependencies, and a factory makes executors from a process and a waiter.
    GlobalContainer().RegisterType<IProcessExitWaiter, TProcessExitByName>().Implements(
        ExitMonitorMethodName(TExitMonitorMethod::emByProcessName));
    GlobalContainer().RegisterType<IProcessExitWaiter, TProcessExitByProcessId>().Implements(
        ExitMonitorMethodName(TExitMonitorMethod::emByProcessId));
    GlobalContainer().RegisterType<IProcessExitWaiter, TProcessExitByPath>().Implements(
        ExitMonitorMethodName(TExitMonitorMethod::emByProcessPath));
    GlobalContainer().RegisterType<IExecutor, TExecutor, ICreateProcess, IProcessExitWaiter, IUtility>().AsDefault();
    GlobalContainer().RegisterFactory<TExecutorFactory, IExecutor, ICreateProcess, IProcessExitWaiter>();
    GlobalContainer().Build();
    // A GUI copy with a name of its own: no console window search, no other test's process.
    FProgram = FFolder.Copy(L"sleeper.exe", L"qvrun" + std::to_wstring(::GetCurrentProcessId()) + L".exe");
    // The copy gets a name of its own and is then marked as a GUI program.
    MarkAsGuiProgram(FProgram);
  }

  // The delay is fixed at 0 and waiting is by process id; allowUnsafe false makes the unsigned
  // copy be refused.
  std::shared_ptr<TApplicationConfig> Config(const std::string& arguments, const std::string& script,
                                             bool allowUnsafe = true) {
    return LoadConfig("exeFile: " + WideToUtf8(FProgram) + "\narguments: " + arguments + "\nscript: " + script +
                          "\nallow_unsafe: " + (allowUnsafe ? "true" : "false") +
                          "\npost_exit_delay: 0\nmonitor_method: emByProcessId\n",
                      FLogger);
  }

  // (ParentId, EventId, ErrorCode) of every row, by ID.
  std::vector<std::tuple<int64_t, int32_t, int64_t>> Rows() {
    // Waits up to 30 s for the logger's rows before reading them; every row must belong to the job
    // nightly.
    EXPECT_TRUE(FLogger->WaitForRows(30000));
    TTContext reader(*FDatabase->getConnection());
    std::vector<std::tuple<int64_t, int32_t, int64_t>> rows;
    for (const TLogEntry* e : reader.SelectAll()) {
      EXPECT_EQ(e->Identifier(), L"nightly");
      rows.emplace_back(e->ParentId(), e->EventId(), e->ErrorCode());
    }
    return rows;
  }

  std::wstring FProgram;
  // The database and its logger are built on the fixture's settings, and the logger gets FUtility,
  // so its boxes are recorded.
  std::shared_ptr<TTrysilDatabase> FDatabase = std::make_shared<TTrysilDatabase>(FSettings);
  std::shared_ptr<TConfigDatabaseLogger> FLogger =
      std::make_shared<TConfigDatabaseLogger>(FDatabase, FSettings, FUtility);
};

using TRow = std::tuple<int64_t, int32_t, int64_t>;

// Rows are the expected (ParentId, EventId, ErrorCode) triples, Actions the webhook actions,
// Dialogs the codes of the Win32 error dialogs.
struct TRealCase {
  const char* Name;
  const char* Arguments;
  const char* Script;
  std::vector<TRow> Rows;
  std::vector<std::string> Actions;
  std::vector<uint32_t> Dialogs;
};

class JobRunRealOutcome : public JobRunReal, public testing::WithParamInterface<TRealCase> {};

TEST_P(JobRunRealOutcome, EveryStepIsRecordedAndReported) {
  const auto config = Config(GetParam().Arguments, GetParam().Script);
  config->Execute();
  const size_t expected = GetParam().Actions.size();
  // Rows and requests are polled together for up to 30 s; on a time-out the last row count is
  // printed.
  ASSERT_TRUE(PumpUntil(
      [&] { return Rows().size() == GetParam().Rows.size() && FReceiver.Requests().size() == expected; }, 30000))
      << Rows().size();
  EXPECT_EQ(Rows(), GetParam().Rows);
  EXPECT_EQ(Actions(FReceiver), GetParam().Actions);
  std::vector<uint32_t> dialogs;
  for (const auto& dialog : FErrors->Dialogs) dialogs.push_back(dialog.first);
  EXPECT_EQ(dialogs, GetParam().Dialogs);
  // A run that shows a dialog leaves the application running; a run without one terminates it.
  EXPECT_EQ(Application().Terminated(), GetParam().Dialogs.empty());
}

// The start row has parent 0 and the run's later rows parent 1. console_closed leaves the same
// rows and actions as success; a failing program leaves only its start row and an error row with
// its code.
INSTANTIATE_TEST_SUITE_P(
    Runs, JobRunRealOutcome,
    testing::Values(
        TRealCase{"success",
                  "300 0",
                  "echo done> out.txt",
                  {{0, 1, 0}, {1, 2, 0}, {1, 4, 0}, {1, 5, 0}},
                  {"start", "end"},
                  {}},
        TRealCase{"console_closed",
                  "100 0xC000013A",
                  "echo done> out.txt",
                  {{0, 1, 0}, {1, 2, 0}, {1, 4, 0}, {1, 5, 0}},
                  {"start", "end"},
                  {}},
        TRealCase{"program_fails", "100 1", "echo done> out.txt", {{0, 1, 0}, {1, 3, 1}}, {"start", "error=1"}, {1}},
        TRealCase{"script_fails",
                  "100 0",
                  "exit /b 2",
                  {{0, 1, 0}, {1, 2, 0}, {1, 4, 0}, {1, 3, 2}},
                  {"start", "error=2"},
                  {2}}),
    [](const testing::TestParamInfo<TRealCase>& test) { return std::string(test.param.Name); });

TEST_F(JobRunReal, TheScriptRunsInItsFolderAndLeavesNoBatchFile) {
  // out.txt appears in the temp folder, the script_path LoadConfig writes, holding "done" and
  // CRLF; the batch file name is cleared after the script.
  const auto config = Config("100 0", "echo done> out.txt");
  config->Execute();
  ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 4; }, 30000));
  EXPECT_EQ(ReadText(FFolder.File(L"out.txt")), "done\r\n");
  EXPECT_EQ(config->GetBatchFileName(), L"");
}

TEST_F(JobRunReal, AnUnsignedProgramIsNotStartedWithoutAllowUnsafe) {
  // With allow_unsafe false the unsigned copy is refused: only the start row, error=11, one box
  // naming the file, and termination. After 500 ms there is still no out.txt, because the script
  // never ran.
  const auto config = Config("100 0", "echo done> out.txt", false);
  config->Execute();
  ASSERT_TRUE(PumpUntil([&] { return FReceiver.Requests().size() == 2; }, 10000));
  EXPECT_THAT(Actions(FReceiver), ElementsAre("start", "error=11"));
  EXPECT_EQ(Rows(), (std::vector<TRow>{{0, 1, 0}}));
  ASSERT_EQ(FUtility->Boxes.size(), 1u);
  EXPECT_NE(FUtility->Boxes[0].find(L"\"" + FileNamePart(FProgram) + L"\" is not digitally signed"),
            std::wstring::npos);
  EXPECT_TRUE(Application().Terminated());
  PumpFor(500);
  EXPECT_FALSE(std::filesystem::exists(FFolder.File(L"out.txt")));
}
