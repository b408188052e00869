/*
 * Checks the three process-exit waiters, which take a Variant parameter and answer ProcessExists:
 * one follows a process handle, one an image name, one a folder path. A table feeds SetParameter
 * values of the wrong kind and compares the exception text. Further tests check each waiter's
 * identifier and how RegisterContainer registers the waiters and the executor factory. The rest
 * start real helper programs through TStartedProcess, often copies of sleeper.exe or spawner.exe
 * in a TTempFolder, and expect true while a matching process runs and false once it has ended.
 * Each test that expects an answer calls SetParameter first; without it the by-ID waiter raises.
 */
#include <gtest/gtest.h>

#include "Container.h"
#include "Quorvel.Executor.h"
#include "Quorvel.Monitor.ByProcessId.h"
#include "Quorvel.Monitor.ByProcessName.h"
#include "Quorvel.Monitor.ByProcessPath.h"
#include "Quorvel.Registrations.h"
#include "TestPrograms.h"

namespace {

// A file name no other test run uses, so that parallel tests do not see each other's programs.
std::wstring UniqueName(const std::wstring& suffix) {
  // Joins the current process ID, the tick count and the suffix: process 4120 at tick 987654 with
  // ".exe" gives "qv4120_987654.exe". The lower-case "qv" prefix matters to the by-name test,
  // which upper-cases the whole name.
  return L"qv" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(::GetTickCount()) + suffix;
}

// Passes the handle as an unsigned 32-bit Variant, the only kind the by-ID waiter accepts: the
// table below refuses signed, text, boolean and empty values. The cast through uintptr_t keeps
// only the low 32 bits of the handle value.
Variant HandleParameter(HANDLE process) { return Variant(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(process))); }

// Returns the Message of the Exception that the action raises, or a fixed marker when nothing is
// raised, so a test compares one string either way. Exceptions of any other type pass through to
// gtest and fail the test.
std::wstring ExceptionText(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return L"(nothing raised)";
}

// One refused parameter. name becomes the gtest case name through the generator passed to
// INSTANTIATE_TEST_SUITE_P, make builds the waiter, value is the Variant to refuse and message is
// the exact text expected.
struct RefusedCase {
  const char* name;
  std::function<std::shared_ptr<IProcessExitWaiter>()> make;
  Variant value;
  const wchar_t* message;
};

class ExitWaiterParameter : public testing::TestWithParam<RefusedCase> {};

// Each call makes a new waiter, so no case or test sees a parameter set by another.
std::shared_ptr<IProcessExitWaiter> ById() { return std::make_shared<TProcessExitByProcessId>(); }
std::shared_ptr<IProcessExitWaiter> ByName() { return std::make_shared<TProcessExitByName>(); }
std::shared_ptr<IProcessExitWaiter> ByPath() { return std::make_shared<TProcessExitByPath>(); }

// Expected texts shared by several rows. The by-name and by-path waiters share the string check.
constexpr const wchar_t* NotAHandle = L"Value must be a numeric process ID";
constexpr const wchar_t* NotAString = L"Value must be a string";

}  // namespace

// Builds a fresh waiter, hands it the case's value and compares the raised text with the expected
// message; a value that is accepted yields the marker and fails.
TEST_P(ExitWaiterParameter, WrongKindIsRefusedWithItsText) {
  EXPECT_EQ(ExceptionText([] { GetParam().make()->SetParameter(GetParam().value); }), GetParam().message);
}

// The by-ID waiter refuses even int32_t 5 and the text "5": only an unsigned value is taken as a
// handle. The by-path waiter also checks content, so a bare "tool.exe" has the right type but is
// still refused with its own message.
INSTANTIATE_TEST_SUITE_P(Kinds, ExitWaiterParameter,
                         testing::Values(RefusedCase{"ByIdSignedInteger", ById, Variant(int32_t(5)), NotAHandle},
                                         RefusedCase{"ByIdText", ById, Variant(std::wstring(L"5")), NotAHandle},
                                         RefusedCase{"ByIdBoolean", ById, Variant(true), NotAHandle},
                                         RefusedCase{"ByIdEmpty", ById, Variant(), NotAHandle},
                                         RefusedCase{"ByNameUnsigned", ByName, Variant(uint32_t(5)), NotAString},
                                         RefusedCase{"ByNameSigned", ByName, Variant(int32_t(5)), NotAString},
                                         RefusedCase{"ByNameEmpty", ByName, Variant(), NotAString},
                                         RefusedCase{"ByPathUnsigned", ByPath, Variant(uint32_t(5)), NotAString},
                                         RefusedCase{"ByPathBoolean", ByPath, Variant(false), NotAString},
                                         RefusedCase{"ByPathWithoutFolder", ByPath, Variant(std::wstring(L"tool.exe")),
                                                     L"TProcessExitByPath needs a full image name with path"}),
                         [](const testing::TestParamInfo<RefusedCase>& test) { return std::string(test.param.name); });

// Each waiter reports the TExitMonitorMethod that registration keys it by.
TEST(ExitWaiters, IdentifiersAreTheirMethods) {
  EXPECT_EQ(ById()->GetIdentifier(), TExitMonitorMethod::emByProcessId);
  EXPECT_EQ(ByName()->GetIdentifier(), TExitMonitorMethod::emByProcessName);
  EXPECT_EQ(ByPath()->GetIdentifier(), TExitMonitorMethod::emByProcessPath);
}

// An unnamed resolve must give the by-name waiter, and the name that ExitMonitorMethodName
// produces for each method must resolve to a waiter reporting that method. Two unnamed resolves
// must be different objects, so waiters are created per resolve and not shared.
TEST(Registrations, ExitWaitersUnderTheirNamesWithByNameAsDefault) {
  TContainer container;
  RegisterContainer(container);
  EXPECT_NE(std::dynamic_pointer_cast<TProcessExitByName>(container.Resolve<IProcessExitWaiter>()), nullptr);
  for (const TExitMonitorMethod method :
       {TExitMonitorMethod::emByProcessId, TExitMonitorMethod::emByProcessName, TExitMonitorMethod::emByProcessPath})
    EXPECT_EQ(container.Resolve<IProcessExitWaiter>(ExitMonitorMethodName(method))->GetIdentifier(), method);
  EXPECT_NE(container.Resolve<IProcessExitWaiter>(), container.Resolve<IProcessExitWaiter>());
}

// The factory is resolved once and called twice with different waiters; each call must return its
// own TExecutor. ICreateProcess must resolve to TCreateProcess, and IExecutor resolved directly
// must also be a TExecutor.
TEST(Registrations, ExecutorFactoryMakesANewExecutorEachCall) {
  TContainer container;
  RegisterContainer(container);
  const auto factory = container.Resolve<TExecutorFactory>();
  const auto start = container.Resolve<ICreateProcess>();
  EXPECT_NE(std::dynamic_pointer_cast<TCreateProcess>(start), nullptr);
  const auto first = (*factory)(start, container.Resolve<IProcessExitWaiter>(L"emByProcessId"));
  const auto second = (*factory)(start, container.Resolve<IProcessExitWaiter>(L"emByProcessPath"));
  EXPECT_NE(std::dynamic_pointer_cast<TExecutor>(first), nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(std::dynamic_pointer_cast<TExecutor>(container.Resolve<IExecutor>()), nullptr);
}

// With no SetParameter the waiter has no handle. ProcessExists must raise EArgumentException whose
// message is the field name, and FAIL catches the case where nothing is raised.
TEST(ByProcessId, WithoutHandleRaises) {
  try {
    ById()->ProcessExists();
    FAIL();
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), L"FProcessHandle");
  }
}

// The handle of the started program is the parameter, so the answer follows that one process: true
// right after the start, false once Ended has seen it finish.
TEST(ByProcessId, AnswersWhileTheProcessRunsAndNotAfter) {
  TStartedProcess program(TestProgram(L"sleeper.exe"), L"600 0");
  auto waiter = ById();
  waiter->SetParameter(HandleParameter(program.Handle()));
  EXPECT_TRUE(waiter->ProcessExists());
  ASSERT_TRUE(program.Ended(10000));
  EXPECT_FALSE(waiter->ProcessExists());
}

TEST(ByProcessId, HandleNoLongerValidCountsAsEnded) {
  // The owner is gone by the end of the line: what stays is the value of a closed handle.
  const HANDLE event = TUniqueKernelHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)).Get();
  auto waiter = ById();
  waiter->SetParameter(HandleParameter(event));
  // The value belongs to an event handle that is already closed. The waiter must answer false
  // here, not raise, so a handle that no longer works counts as an ended process.
  EXPECT_FALSE(waiter->ProcessExists());
}

// The waiter gets the unique name in ASCII upper case, while the copied file is lower case, so
// matching ignores ASCII case. Two instances of the same program run with different arguments, and
// the answer must stay true until the second of them has ended.
TEST(ByProcessName, FollowsEveryProcessOfThatNameWhoeverStartedIt) {
  TTempFolder folder;
  const std::wstring name = UniqueName(L".exe");
  const std::wstring program = folder.Copy(L"sleeper.exe", name);
  auto waiter = ByName();
  waiter->SetParameter(Variant(AsciiUpper(name)));
  // False before any start also shows that no other process on the machine has this unique name.
  EXPECT_FALSE(waiter->ProcessExists());
  TStartedProcess started(program, L"300 0");
  TStartedProcess secondInstance(program, L"1500 0");
  EXPECT_TRUE(waiter->ProcessExists());
  ASSERT_TRUE(started.Ended(10000));
  EXPECT_TRUE(waiter->ProcessExists()) << "the second instance still runs";
  ASSERT_TRUE(secondInstance.Ended(10000));
  EXPECT_FALSE(waiter->ProcessExists());
}

// The first parameter differs from the file name only in the ASCII extension and must match. The
// second differs only in the case of the non-ASCII letter and must not match: only ASCII letters
// are compared without case.
TEST(ByProcessName, NonAsciiLettersCompareExactly) {
  TTempFolder folder;
  const std::wstring base = UniqueName(L"");
  TStartedProcess program(folder.Copy(L"sleeper.exe", base + L"\u00e4.exe"), L"30000 0");
  auto waiter = ByName();
  waiter->SetParameter(Variant(base + L"\u00e4.EXE"));
  EXPECT_TRUE(waiter->ProcessExists());
  waiter->SetParameter(Variant(base + L"\u00c4.exe"));
  EXPECT_FALSE(waiter->ProcessExists());
}

// An empty string passes the type check in SetParameter and matches no process.
TEST(ByProcessName, EmptyNameAnswersFalse) {
  auto waiter = ByName();
  waiter->SetParameter(Variant(std::wstring()));
  EXPECT_FALSE(waiter->ProcessExists());
}

// The parameter names Tool\tool.exe, and the waiter counts processes in Tool and any folder below
// it. Toolbox\x.exe shares the text prefix "Tool" but lies in a sibling folder, so the folder
// comparison has to stop at a separator. tool.exe itself is never started.
TEST(ByProcessPath, CountsProcessesInTheFolderAndBelowButNotInSiblings) {
  TTempFolder folder;
  const std::wstring tool = folder.Copy(L"sleeper.exe", L"Tool\\tool.exe");
  const std::wstring agent = folder.Copy(L"sleeper.exe", L"Tool\\sub\\agent.exe");
  const std::wstring sibling = folder.Copy(L"sleeper.exe", L"Toolbox\\x.exe");
  TProcessExitByPath waiter;
  // Upper-cases the first three characters of the path, for example a drive part "c:\" becoming
  // "C:\", to show that the folder comparison ignores case.
  waiter.SetParameter(Variant(AsciiUpper(tool.substr(0, 3)) + tool.substr(3)));
  EXPECT_FALSE(waiter.ProcessExists());
  {
    TStartedProcess inSibling(sibling, L"30000 0");
    EXPECT_FALSE(waiter.ProcessExists());
    TStartedProcess inSubfolder(agent, L"30000 0");
    EXPECT_TRUE(waiter.ProcessExists());
    // GetApplicableProcessList takes its folder as an argument, here spelled "tool\" in lower
    // case. It must return exactly the agent's ID: the sibling is left out even though it runs.
    const std::vector<uint32_t> found = waiter.GetApplicableProcessList(folder.File(L"tool\\"));
    EXPECT_EQ(found, std::vector<uint32_t>{inSubfolder.Id()});
  }
  // Both TStartedProcess objects left scope at the brace above, and the waiter must then answer
  // false again.
  EXPECT_FALSE(waiter.ProcessExists());
}

// The spawner in Job starts bin\worker.exe, a sleeper copy, and must exit with code 0 before the
// worker ends. The waiter, set to the spawner's path, must still answer true because the worker
// runs in Job\bin. It then polls every 100 ms, for at most 15 seconds, until the worker is gone.
TEST(ByProcessPath, FollowsAChildThatItsParentStartedInASubfolder) {
  TTempFolder folder;
  const std::wstring spawner = folder.Copy(L"spawner.exe", L"Job\\setup.exe");
  folder.Copy(L"sleeper.exe", L"Job\\bin\\worker.exe");
  TProcessExitByPath waiter;
  waiter.SetParameter(Variant(spawner));
  TStartedProcess parent(spawner, L"bin\\worker.exe 1500 0");
  ASSERT_TRUE(parent.Ended(10000));
  ASSERT_EQ(parent.ExitCode(), 0u);
  EXPECT_TRUE(waiter.ProcessExists()) << "the child runs on after its parent ended";
  // The difference of two DWORD tick counts is taken in unsigned arithmetic, so it stays correct
  // when the counter wraps during the wait.
  const DWORD before = ::GetTickCount();
  while (waiter.ProcessExists() && ::GetTickCount() - before < 15000) ::Sleep(100);
  EXPECT_FALSE(waiter.ProcessExists());
}

// Else a job whose program lies beside the launcher (or at a drive's root) would never end.
TEST(ByProcessPath, TheWaitingProgramItselfNeverCounts) {
  // The parameter lies in the test program's folder. The list for ExecutableFolder() must not hold
  // the running test's own ID, while the list for a separate temporary folder holds exactly the
  // process started there. This shows that the folder argument, not the parameter, selects the
  // processes.
  TProcessExitByPath waiter;
  waiter.SetParameter(Variant(TestProgram(L"anything.exe")));
  const std::vector<uint32_t> found = waiter.GetApplicableProcessList(ExecutableFolder());
  EXPECT_EQ(std::count(found.begin(), found.end(), ::GetCurrentProcessId()), 0);
  TTempFolder folder;
  TStartedProcess beside(folder.Copy(L"sleeper.exe", L"beside.exe"), L"30000 0");
  EXPECT_EQ(waiter.GetApplicableProcessList(folder.Path()), std::vector<uint32_t>{beside.Id()});
}
