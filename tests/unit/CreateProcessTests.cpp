#include <gtest/gtest.h>

#include <algorithm>

#include "Quorvel.Executor.h"
#include "TestPrograms.h"
#include "TextConv.h"

namespace {

struct TRecorded {
  std::wstring CommandLine;
  std::wstring Directory;
};

// What the recorder program wrote: its command line and working directory.
TRecorded ReadRecorded(const std::wstring& file) {
  const std::wstring text = Utf8ToWide(ReadText(file));
  const size_t first = text.find(L'\n');
  if (first == std::wstring::npos) return {};
  return {text.substr(0, first), text.substr(first + 1, text.find(L'\n', first + 1) - first - 1)};
}

struct TStart {
  uint32_t Result;
  DWORD Started;  // milliseconds CreateProcess took
  DWORD Elapsed;  // milliseconds CreateProcess and the start-up wait took
  std::unique_ptr<TStartedProcess> Process;
};

// Well below the console window search's ten seconds, and far above a start on a loaded machine.
constexpr DWORD NoWindowSearchMs = 8000;

// Starts, waits for the start-up (cancelled by `cancel`, when given) and takes ownership of
// the process, so that the test ends it whatever happens.
TStart Start(TCreateProcess& start, HANDLE cancel = nullptr) {
  const DWORD before = ::GetTickCount();
  const uint32_t result = start.CreateProcess();
  const DWORD started = ::GetTickCount() - before;
  if (result == 0) start.WaitForStartUp(cancel);
  const DWORD elapsed = ::GetTickCount() - before;
  return {result, started, elapsed,
          std::make_unique<TStartedProcess>(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(start.GetProcessId())))};
}

// A start of the program with the parameters, minimised when asked.
std::unique_ptr<TCreateProcess> Describe(const std::wstring& program, const std::wstring& parameters,
                                         bool minimized = false) {
  auto start = std::make_unique<TCreateProcess>();
  start->SetExecutable(program);
  start->SetParameterString(parameters);
  start->SetShowWindowMinimized(minimized);
  return start;
}

std::wstring WithoutTrailingBackslash(std::wstring path) {
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace

TEST(CreateProcess, NewObjectIsEmpty) {
  TCreateProcess start;
  EXPECT_EQ(start.GetExecutable(), L"");
  EXPECT_EQ(start.GetExecutableRootPath(), L"");
  EXPECT_EQ(start.GetParameterString(), L"");
  EXPECT_FALSE(start.GetShowWindowMinimized());
  EXPECT_FALSE(start.GetAllowUnsafe());
  EXPECT_TRUE(start.Error());
  EXPECT_EQ(start.GetProcessId(), 0u);
}

TEST(CreateProcess, StartsWithArgumentsInTheGivenDirectory) {
  TTempFolder folder;
  const std::wstring work = folder.File(L"work");
  std::filesystem::create_directories(work);
  const std::wstring output = folder.File(L"out.txt");
  const auto start = Describe(TestProgram(L"recorder.exe"), L"\"" + output + L"\" -x 1");
  start->SetExecutableRootPath(work);
  const TStart started = Start(*start);
  ASSERT_EQ(started.Result, 0u);
  EXPECT_FALSE(start->Error());
  ASSERT_TRUE(started.Process->Ended(10000));
  const TRecorded recorded = ReadRecorded(output);
  EXPECT_EQ(recorded.CommandLine, L"\"" + TestProgram(L"recorder.exe") + L"\" \"" + output + L"\" -x 1");
  EXPECT_EQ(recorded.Directory, work);
  EXPECT_EQ(start->GetExecutableRootPath(), work);
}

namespace {
// The executable written with backslashes, or with forward slashes as a configuration may hold it.
class CreateProcessWithoutDirectory : public testing::TestWithParam<bool> {};
}  // namespace

TEST_P(CreateProcessWithoutDirectory, StartsInTheExecutablesFolderAndKeepsIt) {
  TTempFolder folder;
  std::wstring recorder = folder.Copy(L"recorder.exe", L"bin\\recorder.exe");
  if (GetParam()) std::replace(recorder.begin(), recorder.end(), L'\\', L'/');
  const auto start = Describe(recorder, L"");
  const TStart started = Start(*start);
  ASSERT_EQ(started.Result, 0u);
  ASSERT_TRUE(started.Process->Ended(10000));
  EXPECT_EQ(start->GetExecutableRootPath(), folder.File(L"bin\\"));
  const TRecorded recorded = ReadRecorded(folder.File(L"bin\\recorded.txt"));
  // An empty parameter string leaves the blank after the quoted executable.
  EXPECT_EQ(recorded.CommandLine, L"\"" + recorder + L"\" ");
  EXPECT_EQ(WithoutTrailingBackslash(recorded.Directory), folder.File(L"bin"));
}

INSTANTIATE_TEST_SUITE_P(Spellings, CreateProcessWithoutDirectory, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& test) {
                           return std::string(test.param ? "ForwardSlashes" : "Backslashes");
                         });

TEST(CreateProcess, GuiProgramStartsWithoutWaitingForItsEnd) {
  TTempFolder folder;
  const std::wstring program = folder.Copy(L"sleeper.exe", L"gui.exe");
  MarkAsGuiProgram(program);
  const auto start = Describe(program, L"30000 0", true);  // only a hint for a GUI program
  const TStart started = Start(*start);
  ASSERT_EQ(started.Result, 0u);
  EXPECT_LT(started.Elapsed, NoWindowSearchMs);
  EXPECT_FALSE(started.Process->Ended(0));
}

TEST(CreateProcess, ProcessIdIsTheHandleOfTheStartedProcess) {
  TTempFolder folder;
  const std::wstring program = folder.Copy(L"sleeper.exe", L"gui.exe");
  MarkAsGuiProgram(program);
  const TStart started = Start(*Describe(program, L"100 5"));
  ASSERT_EQ(started.Result, 0u);
  EXPECT_NE(::GetProcessId(started.Process->Handle()), 0u);
  ASSERT_TRUE(started.Process->Ended(10000));
  EXPECT_EQ(started.Process->ExitCode(), 5u);
}

TEST(CreateProcess, ConsoleProgramThatEndsAtOnceEndsTheWindowSearch) {
  TTempFolder folder;
  const TStart started = Start(*Describe(TestProgram(L"recorder.exe"), L"\"" + folder.File(L"out.txt") + L"\"", true));
  EXPECT_EQ(started.Result, 0u);
  EXPECT_LT(started.Elapsed, NoWindowSearchMs);
}

// This test program has a console, which the console program shares: no window of its own
// appears, so the search gives up after its ten seconds while the program runs on.
TEST(CreateProcess, ConsoleWindowSearchGivesUpAfterTenSeconds) {
  const TStart started = Start(*Describe(TestProgram(L"sleeper.exe"), L"30000 0", true));
  EXPECT_EQ(started.Result, 0u);
  EXPECT_LT(started.Started, NoWindowSearchMs) << "the start itself does not search";
  EXPECT_GE(started.Elapsed, 10000u);
  EXPECT_LT(started.Elapsed, 14000u);
  EXPECT_FALSE(started.Process->Ended(0));
}

// The window search that would take ten seconds here ends at once when the wait is
// cancelled, while the program runs on.
TEST(CreateProcess, CancelEndsTheStartUpWaitAtOnce) {
  const TUniqueKernelHandle cancel(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
  const TStart started = Start(*Describe(TestProgram(L"sleeper.exe"), L"30000 0", true), cancel.Get());
  ASSERT_EQ(started.Result, 0u);
  EXPECT_LT(started.Elapsed, NoWindowSearchMs);
  EXPECT_FALSE(started.Process->Ended(0));
}

namespace {

struct NotAnImageCase {
  const char* name;
  std::function<std::wstring(const TTempFolder&)> make;
};

class CreateProcessOfNotAnImage : public testing::TestWithParam<NotAnImageCase> {};

}  // namespace

TEST_P(CreateProcessOfNotAnImage, StartsNothingAndReportsBadFormat) {
  TTempFolder folder;
  TCreateProcess start;
  start.SetExecutable(GetParam().make(folder));
  EXPECT_EQ(start.CreateProcess(), static_cast<uint32_t>(ERROR_BAD_EXE_FORMAT));
  EXPECT_TRUE(start.Error());
  EXPECT_EQ(start.GetProcessId(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CreateProcessOfNotAnImage,
    testing::Values(NotAnImageCase{"TextFileNamedExe",
                                   [](const TTempFolder& f) {
                                     f.Write(L"text.exe", "@echo off\r\necho hello\r\n");
                                     return f.File(L"text.exe");
                                   }},
                    NotAnImageCase{"EmptyFile",
                                   [](const TTempFolder& f) {
                                     f.Write(L"empty.exe", "");
                                     return f.File(L"empty.exe");
                                   }},
                    NotAnImageCase{"TruncatedImage",
                                   [](const TTempFolder& f) {
                                     const std::vector<uint8_t> image = ReadBytes(TestProgram(L"sleeper.exe"));
                                     f.Write(L"cut.exe", std::string(image.begin(), image.begin() + 0x60));
                                     return f.File(L"cut.exe");
                                   }},
                    NotAnImageCase{"MissingFile", [](const TTempFolder& f) { return f.File(L"missing.exe"); }},
                    NotAnImageCase{"Folder", [](const TTempFolder& f) { return WithoutTrailingBackslash(f.Path()); }},
                    NotAnImageCase{"EmptyName", [](const TTempFolder&) { return std::wstring(); }}),
    [](const testing::TestParamInfo<NotAnImageCase>& test) { return std::string(test.param.name); });

TEST(CreateProcess, FailedStartReturnsTheWindowsError) {
  TCreateProcess start;
  start.SetExecutable(TestProgram(L"sleeper.exe"));
  start.SetExecutableRootPath(L"C:\\no such folder\\at all");
  const uint32_t result = start.CreateProcess();
  EXPECT_NE(result, 0u);
  EXPECT_NE(result, static_cast<uint32_t>(ERROR_BAD_EXE_FORMAT));
  EXPECT_TRUE(start.Error());
  EXPECT_EQ(start.GetProcessId(), 0u);
}

TEST(CreateProcess, ProbeKnowsConsoleAndGuiImages) {
  TTempFolder folder;
  const std::wstring gui = folder.Copy(L"sleeper.exe", L"gui.exe");
  MarkAsGuiProgram(gui);
  EXPECT_EQ(IsConsoleApplication(TestProgram(L"sleeper.exe")), true);
  EXPECT_EQ(IsConsoleApplication(gui), false);
  EXPECT_EQ(IsConsoleApplication(folder.File(L"missing.exe")), std::nullopt);
}

// The console window of a program appears only when this program has no console of its own
// and a desktop exists: the end-to-end tests run these under their virtual display.
namespace {

bool HasDesktop() {
  const HWND probe =
      ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!probe) return false;
  ::DestroyWindow(probe);
  return true;
}

std::vector<HWND> ConsoleWindowsOfTheLauncher() {
  std::vector<HWND> found;
  ::EnumWindows(
      [](HWND window, LPARAM list) -> BOOL {
        wchar_t title[64] = {};
        ::GetWindowTextW(window, title, 64);
        if (std::wstring(title).starts_with(L"Quorvel_") && ::IsWindowVisible(window))
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

class CreateProcessOnADesktop : public testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (!HasDesktop()) GTEST_SKIP() << "no desktop";
    ::FreeConsole();
  }
};

}  // namespace

TEST_P(CreateProcessOnADesktop, ConsoleWindowIsMinimizedOnlyWhenAsked) {
  const bool minimized = GetParam();
  // The program lives long enough for the window search even on a busy machine.
  const TStart started = Start(*Describe(TestProgram(L"sleeper.exe"), L"8000 0", minimized));
  ASSERT_EQ(started.Result, 0u);
  EXPECT_LT(started.Elapsed, 8000u) << "the window was not found before the program ended";
  const std::vector<HWND> windows = ConsoleWindowsOfTheLauncher();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(::IsIconic(windows.front()) != FALSE, minimized);
  ASSERT_TRUE(started.Process->Ended(15000));
  // The window goes with its program; wait so that the next case finds only its own.
  const DWORD ended = ::GetTickCount();
  while (!ConsoleWindowsOfTheLauncher().empty() && ::GetTickCount() - ended < 5000) ::Sleep(100);
}

INSTANTIATE_TEST_SUITE_P(Minimized, CreateProcessOnADesktop, testing::Bool());
