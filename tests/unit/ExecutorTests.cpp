/*
 * Tests for TExecutor, which starts a program through an ICreateProcess, waits for its end through
 * an IProcessExitWaiter, and reports the outcome to a success or an error callback. The Executor
 * fixture copies the sleeper test program into a temporary folder under a name unique to the test.
 * Sleeper then gives it a run time and an exit code to end with. TOutcome records what the
 * callbacks saw. Results are expected to arrive as queued messages on the main thread, so the
 * tests pump the loop with PumpUntil or PumpFor before checking. Parameterized suites vary the
 * wait method, exit code, path spelling, waiter failure and refused setup, and Application must be
 * initialized before any executor runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <thread>

#include "Forms.h"
#include "MessagePump.h"
#include "Quorvel.Exceptions.h"
#include "Quorvel.Executor.h"
#include "Quorvel.Monitor.ByProcessId.h"
#include "Quorvel.Monitor.ByProcessName.h"
#include "Quorvel.Monitor.ByProcessPath.h"
#include "Quorvel.UtilityFunctions.h"
#include "TestPrograms.h"

using testing::Return;

namespace {

// Stands in for the start in tests that expect nothing to start: they script GetExecutable and
// require CreateProcess to be called zero times.
class MockCreateProcess : public ICreateProcess {
public:
  MOCK_METHOD(void, SetExecutable, (const std::wstring&), (override));
  MOCK_METHOD(std::wstring, GetExecutable, (), (override));
  MOCK_METHOD(void, SetExecutableRootPath, (const std::wstring&), (override));
  MOCK_METHOD(std::wstring, GetExecutableRootPath, (), (override));
  MOCK_METHOD(void, SetParameterString, (const std::wstring&), (override));
  MOCK_METHOD(std::wstring, GetParameterString, (), (override));
  MOCK_METHOD(void, SetShowWindowMinimized, (bool), (override));
  MOCK_METHOD(bool, GetShowWindowMinimized, (), (override));
  MOCK_METHOD(void, SetAllowUnsafe, (bool), (override));
  MOCK_METHOD(bool, GetAllowUnsafe, (), (override));
  MOCK_METHOD(uint32_t, CreateProcess, (), (override));
  MOCK_METHOD(void, WaitForStartUp, (HANDLE), (override));
  MOCK_METHOD(bool, Error, (), (override));
  MOCK_METHOD(uint32_t, GetProcessId, (), (override));
};

// A waiter with a scripted answer: a fixed Boolean, or an exception.
class TScriptedWaiter : public IProcessExitWaiter {
public:
  // GetIdentifier returns the identifier, which picks the executor's branch. The answer is called
  // on every ProcessExists, so a throwing function makes each poll fail.
  TScriptedWaiter(TExitMonitorMethod identifier, std::function<bool()> answer)
      : FIdentifier(identifier), FAnswer(std::move(answer)) {}
  // The scripted answer does not depend on the process, so whatever the executor passes is
  // ignored.
  void SetParameter(const Variant&) override {}
  TExitMonitorMethod GetIdentifier() override { return FIdentifier; }
  bool ProcessExists() override { return FAnswer(); }

private:
  TExitMonitorMethod FIdentifier;
  std::function<bool()> FAnswer;
};

// Builds a new TUtility with its own error handler on each call, so no two executors share one.
std::shared_ptr<IUtility> Utility() { return std::make_shared<TUtility>(std::make_shared<TErrorHandler>()); }

// What the callbacks saw.
struct TOutcome {
  // Counts both callbacks together, so one check proves exactly one of them ran, once.
  int Calls = 0;
  bool Succeeded = false;
  // Stays empty until OnError runs, and holds the code it was given.
  std::optional<uint32_t> Error;
  std::wstring Failure;  // the text of a failure without a Windows code
  // The id of the thread the last callback ran on, compared with the test's own thread to prove
  // delivery on the main thread.
  DWORD Thread = 0;

  // The lambda captures this, so each test declares its TOutcome before the executor: the executor
  // is destroyed first and never calls into a dead TOutcome.
  TSuccessCallbackMethod OnSuccess() {
    return [this] {
      ++Calls;
      Succeeded = true;
      Thread = ::GetCurrentThreadId();
    };
  }
  TErrorCallbackMethod OnError() {
    return [this](uint32_t code, std::exception_ptr failure) {
      ++Calls;
      Error = code;
      // With no exception beside the code, Failure stays empty, which is what the WindowsError and
      // ProgramNotSeen cases expect.
      if (failure) Failure = ExceptionMessage(failure);
      Thread = ::GetCurrentThreadId();
    };
  }
};

// Whether a message reaches the thread's queue within 15 s: the completion a background wait
// queues for the main thread, when the queue was emptied before the start.
bool CompletionQueued() {
  // With zero handles the call waits only on the queue, and QS_POSTMESSAGE lets only posted
  // messages end it. It returns WAIT_OBJECT_0 when one arrives and WAIT_TIMEOUT after 15000 ms,
  // and it leaves the message queued for a later ProcessMessages.
  return ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 15000, QS_POSTMESSAGE) == WAIT_OBJECT_0;
}

// The value from start.GetProcessId() is treated as a process handle and turned into the real id
// by ::GetProcessId, which gives 0 if the handle is not valid.
uint32_t ProcessIdOf(ICreateProcess& start) {
  return ::GetProcessId(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(start.GetProcessId())));
}

class Executor : public testing::Test {
protected:
  // Runs once per suite, also for each parameterized suite derived from this fixture.
  static void SetUpTestSuite() { Application().Initialize(L"ExecutorTests"); }

  // A GUI copy of the sleeper with a name of this test's own: it starts without the console
  // window search, and no other test's process shares its name.
  std::wstring SleeperProgram() {
    // The fixture is made anew for each test, so FCount restarts at 0. In process 4242, the second
    // call in a test gives qvexec4242_2.exe.
    const std::wstring name =
        L"qvexec" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++FCount) + L".exe";
    const std::wstring program = FFolder.Copy(L"sleeper.exe", name);
    // Only the copy is marked, and sleeper.exe in the test programs stays as it is.
    MarkAsGuiProgram(program);
    return program;
  }

  std::shared_ptr<TCreateProcess> Sleeper(DWORD milliseconds, uint32_t exitCode) {
    auto start = std::make_shared<TCreateProcess>();
    start->SetExecutable(SleeperProgram());
    // The sleeper takes its run time in milliseconds, then its exit code: Sleeper(400, 1) passes
    // "400 1".
    start->SetParameterString(std::to_wstring(milliseconds) + L" " + std::to_wstring(exitCode));
    return start;
  }

  // Holds every copy a test makes and lives as long as the test.
  TTempFolder FFolder;
  int FCount = 0;
};

}  // namespace

// The constructor is expected to check its arguments in order, so with all three null only
// CreateProcess is named.
TEST_F(Executor, ConstructorNamesTheFirstMissingService) {
  const auto start = std::make_shared<TCreateProcess>();
  const auto waiter = std::make_shared<TProcessExitByProcessId>();
  const auto utility = Utility();
  // Returns the name carried by EArgumentNullException, or an empty string when nothing is thrown,
  // so a constructor that accepts a null fails the comparison instead of the test run.
  const auto missing = [](const std::function<void()>& make) {
    try {
      make();
    } catch (const EArgumentNullException& e) {
      return e.ParameterName();
    }
    return std::wstring();
  };
  EXPECT_EQ(missing([&] { TExecutor(nullptr, nullptr, nullptr); }), L"CreateProcess");
  EXPECT_EQ(missing([&] { TExecutor(start, nullptr, utility); }), L"ExitMethod");
  EXPECT_EQ(missing([&] { TExecutor(start, waiter, nullptr); }), L"Utility");
}

// The sleeper copy is unsigned. With the last Execute argument false, Execute must throw
// EDigitallyUnsigned with the path as its message, reading that path through GetExecutable, before
// any CreateProcess and with no callback.
TEST_F(Executor, UntrustedProgramIsRefusedUnlessAllowed) {
  const std::wstring program = SleeperProgram();
  auto start = std::make_shared<MockCreateProcess>();
  EXPECT_CALL(*start, GetExecutable()).WillRepeatedly(Return(program));
  EXPECT_CALL(*start, CreateProcess()).Times(0);
  TOutcome outcome;
  auto executor = std::make_shared<TExecutor>(start, std::make_shared<TProcessExitByProcessId>(), Utility());
  try {
    // Every other test passes true here to let the unsigned test programs run.
    executor->Execute(TWaitMethod::wmWaitInForeground, outcome.OnSuccess(), outcome.OnError(), false);
    FAIL() << "an unsigned test program was trusted";
  } catch (const EDigitallyUnsigned& e) {
    EXPECT_EQ(e.Message(), program);
  }
  EXPECT_EQ(outcome.Calls, 0);
}

namespace {

struct ExitCodeCase {
  TWaitMethod method;
  uint32_t code;
};

class ExecutorExitCode : public Executor, public testing::WithParamInterface<ExitCodeCase> {};

}  // namespace

// Each case runs a 400 ms sleeper: Execute must return with no callback yet, and the result
// arrives only by pumping. Codes 0 and 0xC000013A count as success; any other code must reach
// OnError unchanged.
TEST_P(ExecutorExitCode, ReachesTheRightCallbackOnTheMainThread) {
  const auto [method, code] = GetParam();
  TOutcome outcome;
  auto executor =
      std::make_shared<TExecutor>(Sleeper(400, code), std::make_shared<TProcessExitByProcessId>(), Utility());
  const DWORD before = ::GetTickCount();
  executor->Execute(method, outcome.OnSuccess(), outcome.OnError(), true);
  EXPECT_EQ(outcome.Calls, 0) << "Execute returns before the program ends";
  ASSERT_TRUE(PumpUntil([&] { return outcome.Calls > 0; }, 15000));
  if (method == TWaitMethod::wmWaitInBackground) {
    // For background waits, at least 250 ms of the 400 ms run must have passed, showing that the
    // result followed the program's end.
    EXPECT_GE(::GetTickCount() - before, 250u);
  }
  EXPECT_EQ(outcome.Calls, 1);
  EXPECT_EQ(outcome.Thread, ::GetCurrentThreadId());
  if (code == 0 || code == 0xC000013Au) {
    EXPECT_TRUE(outcome.Succeeded);
  } else {
    EXPECT_EQ(outcome.Error, code);
  }
  // 300 ms more of pumping must bring no second delivery.
  PumpFor(300);
  EXPECT_EQ(outcome.Calls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ExecutorExitCode,
    testing::Values(ExitCodeCase{TWaitMethod::wmWaitInBackground, 0}, ExitCodeCase{TWaitMethod::wmWaitInBackground, 1},
                    ExitCodeCase{TWaitMethod::wmWaitInBackground, 0xC000013Au},
                    ExitCodeCase{TWaitMethod::wmWaitInBackground, 0xC0000005u},
                    ExitCodeCase{TWaitMethod::wmWaitInForeground, 0}, ExitCodeCase{TWaitMethod::wmWaitInForeground, 1},
                    ExitCodeCase{TWaitMethod::wmWaitInForeground, 0xC000013Au},
                    ExitCodeCase{TWaitMethod::wmWaitInForeground, 0xC0000005u},
                    // Once the program has ended, 259 (STILL_ACTIVE) is its exit code like any other.
                    ExitCodeCase{TWaitMethod::wmWaitInForeground, 259}));

// The started copy ends after 200 ms with code 1, while a second instance of the same file runs
// 2500 ms. The by-name waiter must wait for both, yet report code 1.
TEST_F(Executor, ByNameWaitsForEveryInstanceAndReportsTheStartedProgramsCode) {
  const auto start = Sleeper(200, 1);
  TStartedProcess secondInstance(start->GetExecutable(), L"2500 0");
  TOutcome outcome;
  bool secondEndedFirst = false;
  auto executor = std::make_shared<TExecutor>(start, std::make_shared<TProcessExitByName>(), Utility());
  executor->Execute(
      TWaitMethod::wmWaitInBackground, outcome.OnSuccess(),
      [&](uint32_t code, std::exception_ptr failure) {
        // Asked inside the callback, so it tells whether the second instance had ended by the time
        // of the report.
        secondEndedFirst = secondInstance.Ended(0);
        outcome.OnError()(code, failure);
      },
      true);
  ASSERT_TRUE(PumpUntil([&] { return outcome.Calls > 0; }, 15000));
  EXPECT_EQ(outcome.Error, 1u);
  EXPECT_TRUE(secondEndedFirst);
}

// The spawner is copied as Job\setup.exe and the sleeper as Job\bin\worker.exe. The parameters
// give the spawner the worker's path relative to Job, then the sleeper's own arguments "1500 0".
TEST_F(Executor, ByPathFollowsTheChildOfAProgramThatEndsAtOnce) {
  const std::wstring spawner = FFolder.Copy(L"spawner.exe", L"Job\\setup.exe");
  MarkAsGuiProgram(FFolder.Copy(L"sleeper.exe", L"Job\\bin\\worker.exe"));
  auto start = std::make_shared<TCreateProcess>();
  start->SetExecutable(spawner);
  start->SetParameterString(L"bin\\worker.exe 1500 0");
  TOutcome outcome;
  auto executor = std::make_shared<TExecutor>(start, std::make_shared<TProcessExitByPath>(), Utility());
  const DWORD before = ::GetTickCount();
  executor->Execute(TWaitMethod::wmWaitInBackground, outcome.OnSuccess(), outcome.OnError(), true);
  ASSERT_TRUE(PumpUntil([&] { return outcome.Calls > 0; }, 15000));
  EXPECT_TRUE(outcome.Succeeded);
  // An end before 1500 ms means the by-path wait stopped with the spawner instead of following the
  // worker.
  EXPECT_GE(::GetTickCount() - before, 1500u) << "the wait ended with the parent, not with its child";
}

// The end of the started program is seen at once, not at the next poll: a program ending
// 300 ms after its start would be noticed about 200 ms late by a poll every 250 ms.
TEST_F(Executor, ByIdNoticesTheEndWithinMilliseconds) {
  // The delay in milliseconds between the program's exit time and the callback, one per run.
  std::vector<double> latencies;
  for (int run = 0; run < 3; ++run) {
    const auto start = Sleeper(300, 0);
    TOutcome outcome;
    FILETIME noticed{};
    auto executor = std::make_shared<TExecutor>(start, std::make_shared<TProcessExitByProcessId>(), Utility());
    executor->Execute(
        TWaitMethod::wmWaitInBackground,
        [&] {
          ::GetSystemTimePreciseAsFileTime(&noticed);
          outcome.OnSuccess()();
        },
        outcome.OnError(), true);
    // Opened right after Execute, so the process object and its times stay readable after the
    // program ends. PROCESS_QUERY_LIMITED_INFORMATION is enough for GetProcessTimes.
    const TUniqueKernelHandle watched(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ProcessIdOf(*start)));
    ASSERT_TRUE(watched);
    ASSERT_TRUE(PumpUntil([&] { return outcome.Calls > 0; }, 15000));
    FILETIME creation, exit, kernel, user;
    ASSERT_TRUE(::GetProcessTimes(watched.Get(), &creation, &exit, &kernel, &user));
    const auto ticks = [](const FILETIME& t) {
      return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    // FILETIME counts 100 ns units, so dividing by 10000 gives milliseconds: a gap of 450000 units
    // is 45 ms.
    latencies.push_back((ticks(noticed) - ticks(exit)) / 10000.0);
  }
  // The best of three, so that one run slowed down by a busy machine does not decide.
  EXPECT_LT(*std::min_element(latencies.begin(), latencies.end()), 100.0)
      << latencies[0] << " " << latencies[1] << " " << latencies[2] << " ms";
}

// This test program has a console, so the started console program shares it and the search
// for its window would take ten seconds: it runs on the worker, not in Execute, and stops at
// once when the executor goes away.
TEST_F(Executor, BackgroundStartOfAConsoleProgramKeepsTheCallerFree) {
  auto start = std::make_shared<TCreateProcess>();
  // The unmarked console sleeper from the test programs, running 30 s.
  start->SetExecutable(TestProgram(L"sleeper.exe"));
  start->SetParameterString(L"30000 0");
  TOutcome outcome;
  auto executor = std::make_shared<TExecutor>(start, std::make_shared<TProcessExitByProcessId>(), Utility());
  DWORD before = ::GetTickCount();
  executor->Execute(TWaitMethod::wmWaitInBackground, outcome.OnSuccess(), outcome.OnError(), true);
  // Three seconds is well below the ten-second window search, so that search cannot have run
  // inside Execute.
  EXPECT_LT(::GetTickCount() - before, 3000u);
  const DWORD processId = ProcessIdOf(*start);
  PumpFor(500);
  before = ::GetTickCount();
  // This drops the only reference, so the executor is destroyed here while its worker is still
  // busy, and the destruction must finish within 2 s.
  executor.reset();
  EXPECT_LT(::GetTickCount() - before, 2000u) << "the worker did not see the cancel request";
  // Killed by the test, since after the release nothing waits for it.
  TerminateProcessById(processId);
  EXPECT_EQ(outcome.Calls, 0);
}

namespace {

// How the executable of a job may be written: forward slashes with "." and "..", a name
// relative to the current directory, or a full path behind a device prefix.
enum class TSpelling { ForwardSlashes, Relative, LongPathPrefix, DevicePrefix };

// name becomes the suffix of the test's name through the name generator of the instantiation.
struct SpelledPathCase {
  const char* name;
  TExitMonitorMethod method;
  TSpelling spelling;
};

class ExecutorSpelledPath : public Executor, public testing::WithParamInterface<SpelledPathCase> {};

// Makes the folder the current directory for the test's duration.
class TCurrentDirectory {
public:
  // The previous path is saved before the change, and the destructor restores it even when a
  // failed assertion leaves the test early. The current directory belongs to the whole process.
  explicit TCurrentDirectory(const std::wstring& folder) : FPrevious(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~TCurrentDirectory() { std::filesystem::current_path(FPrevious); }

private:
  std::filesystem::path FPrevious;
};

// Takes the path by value and returns it with each backslash turned into a forward slash.
std::wstring WithForwardSlashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

}  // namespace

// By name the waiter must look for the file name, by path in the program's real folder: else
// the wait ends at once (code 259) or never.
TEST_P(ExecutorSpelledPath, WaitsForTheProgramItStarted) {
  const std::wstring program = SleeperProgram();
  const std::wstring name = program.substr(program.find_last_of(L'\\') + 1);
  const std::wstring folder = program.substr(0, program.size() - name.size());
  // Created so that the spelled path passes through a folder that exists.
  std::filesystem::create_directories(std::filesystem::path(folder) / L"sub");
  const TCurrentDirectory current(folder);
  auto start = std::make_shared<TCreateProcess>();
  switch (GetParam().spelling) {
    // For the example above this gives C:/T/./sub/../qvexec1_1.exe.
    case TSpelling::ForwardSlashes: start->SetExecutable(WithForwardSlashes(folder) + L"./sub/../" + name); break;
    // A bare file name, resolved against the current directory set above.
    case TSpelling::Relative: start->SetExecutable(name); break;
    case TSpelling::LongPathPrefix: start->SetExecutable(L"\\\\?\\" + program); break;
    case TSpelling::DevicePrefix: start->SetExecutable(L"\\\\.\\" + program); break;
  }
  start->SetParameterString(L"1500 0");
  // One branch is converted to shared_ptr<IProcessExitWaiter> so that both branches of the
  // conditional share a type.
  const std::shared_ptr<IProcessExitWaiter> waiter =
      GetParam().method == TExitMonitorMethod::emByProcessName
          ? std::shared_ptr<IProcessExitWaiter>(std::make_shared<TProcessExitByName>())
          : std::make_shared<TProcessExitByPath>();
  TOutcome outcome;
  auto executor = std::make_shared<TExecutor>(start, waiter, Utility());
  const DWORD before = ::GetTickCount();
  executor->Execute(TWaitMethod::wmWaitInBackground, outcome.OnSuccess(), outcome.OnError(), true);
  // Read at once, so the sleeper can be killed if the wait never ends.
  const DWORD processId = ProcessIdOf(*start);
  const bool called = PumpUntil([&] { return outcome.Calls > 0; }, 15000);
  // Killed before the assertion, because a failing ASSERT returns from the test at once.
  if (!called) TerminateProcessById(processId);
  ASSERT_TRUE(called) << "the wait never ended";
  EXPECT_TRUE(outcome.Succeeded) << "ended with " << outcome.Error.value_or(0);
  EXPECT_GE(::GetTickCount() - before, 1500u);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, ExecutorSpelledPath,
    testing::Values(
        SpelledPathCase{"ByNameForwardSlashes", TExitMonitorMethod::emByProcessName, TSpelling::ForwardSlashes},
        SpelledPathCase{"ByNameRelative", TExitMonitorMethod::emByProcessName, TSpelling::Relative},
        SpelledPathCase{"ByNameLongPathPrefix", TExitMonitorMethod::emByProcessName, TSpelling::LongPathPrefix},
        SpelledPathCase{"ByPathForwardSlashes", TExitMonitorMethod::emByProcessPath, TSpelling::ForwardSlashes},
        SpelledPathCase{"ByPathRelative", TExitMonitorMethod::emByProcessPath, TSpelling::Relative},
        SpelledPathCase{"ByPathLongPathPrefix", TExitMonitorMethod::emByProcessPath, TSpelling::LongPathPrefix},
        SpelledPathCase{"ByPathDevicePrefix", TExitMonitorMethod::emByProcessPath, TSpelling::DevicePrefix}),
    [](const testing::TestParamInfo<SpelledPathCase>& test) { return std::string(test.param.name); });

namespace {
class ExecutorWaitMethod : public Executor, public testing::WithParamInterface<TWaitMethod> {};
}  // namespace

TEST_P(ExecutorWaitMethod, NotAnImageCallsOnErrorBeforeExecuteReturns) {
  // A file named .exe that holds batch text, which CreateProcess refuses with
  // ERROR_BAD_EXE_FORMAT. For both wait methods OnError must already have run when Execute
  // returns, and 600 ms of pumping must add no second call.
  FFolder.Write(L"job.exe", "@echo off\r\n");
  auto start = std::make_shared<TCreateProcess>();
  start->SetExecutable(FFolder.File(L"job.exe"));
  TOutcome outcome;
  auto executor = std::make_shared<TExecutor>(start, std::make_shared<TProcessExitByProcessId>(), Utility());
  executor->Execute(GetParam(), outcome.OnSuccess(), outcome.OnError(), true);
  EXPECT_EQ(outcome.Calls, 1);
  EXPECT_EQ(outcome.Error, static_cast<uint32_t>(ERROR_BAD_EXE_FORMAT));
  PumpFor(600);
  EXPECT_EQ(outcome.Calls, 1);
}

TEST_P(ExecutorWaitMethod, EmptyCallbacksAreLeftOutWithoutAnError) {
  std::vector<std::wstring> errors;
  // Collects anything that reaches the application's exception handler; the list must end up
  // empty.
  Application().OnException = [&errors](std::exception_ptr error) { errors.push_back(ExceptionMessage(error)); };
  // Code 0 runs the success path and code 3 the error path, both with null callbacks.
  for (const uint32_t code : {0u, 3u}) {
    // Empties the queue, so CompletionQueued sees only this wait's message; the later
    // ProcessMessages delivers it.
    Application().ProcessMessages();
    auto executor =
        std::make_shared<TExecutor>(Sleeper(100, code), std::make_shared<TProcessExitByProcessId>(), Utility());
    EXPECT_NO_THROW(executor->Execute(GetParam(), nullptr, nullptr, true));
    ASSERT_TRUE(CompletionQueued()) << "the wait never ended";
    Application().ProcessMessages();
  }
  // Reset before the check, so no later test calls a handler bound to this test's destroyed
  // vector.
  Application().OnException = nullptr;
  EXPECT_EQ(errors, std::vector<std::wstring>{});
}

// Whatever a callback raises is its own affair: nothing reaches the error box.
TEST_P(ExecutorWaitMethod, ExceptionOfACallbackIsSwallowed) {
  std::vector<std::wstring> errors;
  Application().OnException = [&errors](std::exception_ptr error) { errors.push_back(ExceptionMessage(error)); };
  // One library Exception, one standard exception and one bad_alloc, each raised from the success
  // callback.
  for (const std::function<void()>& raise : std::vector<std::function<void()>>{
           [] { throw Exception(L"handler failed"); }, [] { throw std::runtime_error("a thread could not start"); },
           [] { throw std::bad_alloc(); }}) {
    bool called = false;
    auto executor =
        std::make_shared<TExecutor>(Sleeper(100, 0), std::make_shared<TProcessExitByProcessId>(), Utility());
    executor->Execute(
        GetParam(),
        [&] {
          called = true;
          raise();
        },
        nullptr, true);
    // After the callback ran, 100 ms more of pumping gives a rethrown exception time to reach
    // OnException.
    EXPECT_TRUE(PumpUntil([&] { return called; }, 15000));
    PumpFor(100);
  }
  Application().OnException = nullptr;
  EXPECT_EQ(errors, std::vector<std::wstring>{});
}

// Released while it waits, an executor stops its wait at once, and its callback never runs.
TEST_P(ExecutorWaitMethod, ReleasedDuringTheWaitReturnsAtOnceAndNeverCallsBack) {
  // A 30 s program watched by name, released after 600 ms. Then it is killed, and 800 ms of
  // pumping shows that no late callback comes.
  auto start = Sleeper(30000, 0);
  TOutcome outcome;
  auto executor = std::make_shared<TExecutor>(start, std::make_shared<TProcessExitByName>(), Utility());
  executor->Execute(GetParam(), outcome.OnSuccess(), outcome.OnError(), true);
  const DWORD processId = ProcessIdOf(*start);
  PumpFor(600);
  const DWORD before = ::GetTickCount();
  executor.reset();
  EXPECT_LT(::GetTickCount() - before, 2000u);
  TerminateProcessById(processId);
  PumpFor(800);
  EXPECT_EQ(outcome.Calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, ExecutorWaitMethod,
                         testing::Values(TWaitMethod::wmWaitInBackground, TWaitMethod::wmWaitInForeground));

// A countdown's end or a tile's run may start a second wait while one goes on: each result comes
// when its own program ends, and the first is not held back until the second has ended.
TEST_F(Executor, AWaitStartedDuringAnotherDoesNotHoldBackItsResult) {
  TOutcome outer;
  TOutcome inner;
  // Declared here so it outlives the queued lambda; a null pointer later means the lambda never
  // ran.
  std::shared_ptr<TExecutor> innerExecutor;
  const auto innerStart = Sleeper(4000, 0);
  // Queued before the first start, so that it runs while the first wait goes on.
  std::thread([&] {
    Application().Queue([&] {
      innerExecutor = std::make_shared<TExecutor>(innerStart, std::make_shared<TProcessExitByProcessId>(), Utility());
      innerExecutor->Execute(TWaitMethod::wmWaitInForeground, inner.OnSuccess(), inner.OnError(), true);
    });
  }).join();
  auto outerExecutor =
      std::make_shared<TExecutor>(Sleeper(500, 0), std::make_shared<TProcessExitByProcessId>(), Utility());
  outerExecutor->Execute(TWaitMethod::wmWaitInForeground, outer.OnSuccess(), outer.OnError(), true);
  ASSERT_TRUE(PumpUntil([&] { return outer.Calls > 0; }, 15000));
  EXPECT_TRUE(outer.Succeeded);
  ASSERT_TRUE(innerExecutor) << "the second wait never started";
  // The outer 500 ms program has reported while the inner 4 s program still runs.
  EXPECT_EQ(inner.Calls, 0) << "the first result waited for the second program's end";
  EXPECT_TRUE(PumpUntil([&] { return inner.Calls > 0; }, 15000));
  EXPECT_TRUE(inner.Succeeded);
}

// With no loop of its own, a foreground wait leaves a termination request to the program's loop.
TEST_F(Executor, ForegroundWaitReturnsAtOnceAndLeavesTheLoopToTheCaller) {
  TOutcome outcome;
  const auto start = Sleeper(30000, 0);
  auto executor = std::make_shared<TExecutor>(start, std::make_shared<TProcessExitByProcessId>(), Utility());
  const DWORD before = ::GetTickCount();
  executor->Execute(TWaitMethod::wmWaitInForeground, outcome.OnSuccess(), outcome.OnError(), true);
  // Execute must return within 5 s although the program would run 30 s.
  EXPECT_LT(::GetTickCount() - before, 5000u);
  EXPECT_EQ(outcome.Calls, 0);
  TerminateProcessById(ProcessIdOf(*start));
  ASSERT_TRUE(PumpUntil([&] { return outcome.Calls > 0; }, 15000));
  EXPECT_EQ(outcome.Error, 1u);  // the exit code TerminateProcessById gives
}

namespace {

// answer scripts each ProcessExists, code is the code OnError must receive, and name becomes the
// test's name suffix.
struct WaiterFailureCase {
  const char* name;
  std::function<bool()> answer;
  uint32_t code;
  const wchar_t* failure;  // the text that reaches the callback beside the code
};

class ExecutorWaiterFailure : public Executor, public testing::WithParamInterface<WaiterFailureCase> {};

}  // namespace

TEST_P(ExecutorWaiterFailure, ReachesOnErrorOnTheMainThread) {
  auto start = Sleeper(30000, 0);
  TOutcome outcome;
  // The emByProcessId identifier routes the executor to its by-id branch, yet the scripted
  // ProcessExists decides. The 30 s program is still running, so any result comes from the waiter.
  auto executor = std::make_shared<TExecutor>(
      start, std::make_shared<TScriptedWaiter>(TExitMonitorMethod::emByProcessId, GetParam().answer), Utility());
  executor->Execute(TWaitMethod::wmWaitInBackground, outcome.OnSuccess(), outcome.OnError(), true);
  const DWORD processId = ProcessIdOf(*start);
  ASSERT_TRUE(PumpUntil([&] { return outcome.Calls > 0; }, 15000));
  EXPECT_EQ(outcome.Error, GetParam().code);
  EXPECT_EQ(outcome.Failure, GetParam().failure);
  EXPECT_EQ(outcome.Thread, ::GetCurrentThreadId());
  TerminateProcessById(processId);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ExecutorWaiterFailure,
    testing::Values(WaiterFailureCase{"WindowsError", []() -> bool { throw EOSError(ERROR_ACCESS_DENIED, L"test"); },
                                      static_cast<uint32_t>(ERROR_ACCESS_DENIED), L""},
                    WaiterFailureCase{"PlainException", []() -> bool { throw Exception(L"broken"); },
                                      static_cast<uint32_t>(ERROR_GEN_FAILURE), L"broken"},
                    // A waiter that cannot see the running program ends the wait: the code read is 259.
                    WaiterFailureCase{"ProgramNotSeen", [] { return false; }, static_cast<uint32_t>(STILL_ACTIVE),
                                      L""}),
    [](const testing::TestParamInfo<WaiterFailureCase>& test) { return std::string(test.param.name); });

namespace {

struct RefusalCase {
  const char* name;
  // A factory, so each test gets a waiter of its own.
  std::function<std::shared_ptr<IProcessExitWaiter>()> waiter;
  const wchar_t* message;
};

class ExecutorRefusal : public Executor, public testing::WithParamInterface<RefusalCase> {};

}  // namespace

TEST_P(ExecutorRefusal, StartsNothing) {
  auto start = std::make_shared<MockCreateProcess>();
  // An empty executable, which the by-path waiter is expected to refuse; Execute must throw before
  // CreateProcess and run no callback.
  EXPECT_CALL(*start, GetExecutable()).WillRepeatedly(Return(L""));
  EXPECT_CALL(*start, CreateProcess()).Times(0);
  TOutcome outcome;
  auto executor = std::make_shared<TExecutor>(start, GetParam().waiter(), Utility());
  try {
    executor->Execute(TWaitMethod::wmWaitInBackground, outcome.OnSuccess(), outcome.OnError(), true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), GetParam().message);
  }
  EXPECT_EQ(outcome.Calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Waiters, ExecutorRefusal,
    testing::Values(
        // Any other name resolves to a full path, as the start resolves it.
        RefusalCase{"EmptyPath", [] { return std::make_shared<TProcessExitByPath>(); },
                    L"TProcessExitByPath needs a full image name with path"},
        RefusalCase{
            "UnknownMethod",
            [] { return std::make_shared<TScriptedWaiter>(static_cast<TExitMonitorMethod>(7), [] { return false; }); },
            L"unknown FExitMonitorMethod: update case in TExecutor.Execute if you implement new wait methods"}),
    [](const testing::TestParamInfo<RefusalCase>& test) { return std::string(test.param.name); });

TEST_F(Executor, CompletionQueuedBeforeTheReleaseNeverRuns) {
  TOutcome outcome;
  auto executor = std::make_shared<TExecutor>(Sleeper(100, 0), std::make_shared<TProcessExitByProcessId>(), Utility());
  // Empties the queue, so CompletionQueued below sees only this wait's completion.
  Application().ProcessMessages();
  executor->Execute(TWaitMethod::wmWaitInBackground, outcome.OnSuccess(), outcome.OnError(), true);
  // The worker sees the end and queues the completion; nothing dispatches it yet.
  ASSERT_TRUE(CompletionQueued());
  // Released while its completion is still queued; pumping afterwards must not deliver it.
  executor.reset();
  PumpFor(600);
  EXPECT_EQ(outcome.Calls, 0);
}

TEST_F(Executor, RunsOneProgramOnly) {
  auto executor = std::make_shared<TExecutor>(Sleeper(100, 0), std::make_shared<TProcessExitByProcessId>(), Utility());
  executor->Execute(TWaitMethod::wmWaitInForeground, nullptr, nullptr, true);
  // A second Execute on the same executor must throw, here while the first program may still run.
  EXPECT_THROW(executor->Execute(TWaitMethod::wmWaitInForeground, nullptr, nullptr, true), Exception);
}
