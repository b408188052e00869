/*
 * Tests the temporary batch file: its name, content, unique naming, removal, and that the command
 * interpreter runs it. Each test points TMP at a fresh test folder through an override object that
 * restores TMP when it goes out of scope. RunWithInterpreter starts cmd.exe from the system
 * directory with the same parameters a script run builds, waits up to twenty seconds and returns
 * the exit code.
 */
#include <gtest/gtest.h>

#include <regex>

#include "Quorvel.BatchFile.h"
#include "Quorvel.BatchText.h"
#include "TestFolder.h"
#include "Win32.h"

namespace {

// Points the process's temporary folder (TMP) at a folder of the test and back.
class TTemporaryFolderOverride {
public:
  explicit TTemporaryFolderOverride(const std::wstring& folder) {
    wchar_t old[MAX_PATH];
    // The return value is the length without the terminator; 0 means unset. A value of MAX_PATH or
    // more did not fit the buffer and is handled like an unset one.
    const DWORD length = ::GetEnvironmentVariableW(L"TMP", old, MAX_PATH);
    FHad = length > 0 && length < MAX_PATH;
    if (FHad) FOld = old;
    ::SetEnvironmentVariableW(L"TMP", folder.c_str());
  }
  // A null value deletes TMP, so a variable that was unset, or too long to save, ends up removed.
  ~TTemporaryFolderOverride() { ::SetEnvironmentVariableW(L"TMP", FHad ? FOld.c_str() : nullptr); }

private:
  bool FHad = false;
  std::wstring FOld;
};

// With no backslash, npos + 1 wraps to 0 and the whole text is returned.
std::wstring FileNamePart(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// Runs the batch file as a script run does and returns the interpreter's exit code.
DWORD RunWithInterpreter(const std::wstring& batchFile) {
  wchar_t system[MAX_PATH];
  ::GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring interpreter = std::wstring(system) + L"\\cmd.exe";
  std::wstring commandLine = L"\"" + interpreter + L"\" " + BatchFileParameters(batchFile);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
    RaiseLastOSError(L"CreateProcessW");
  // Both handles are owned here and closed on every return path.
  TUniqueKernelHandle thread(process.hThread), handle(process.hProcess);
  // On timeout the interpreter is killed and WAIT_TIMEOUT is returned, which the tests' expected
  // exit code of 3 cannot match.
  if (::WaitForSingleObject(handle.Get(), 20000) != WAIT_OBJECT_0) {
    ::TerminateProcess(handle.Get(), 1);
    return WAIT_TIMEOUT;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(handle.Get(), &code);
  return code;
}

}  // namespace

// The name is a reserved "tmpXXXX.tmp" file with ".cmd" appended. Both files exist while the
// object lives, and both are gone after it.
TEST(TemporaryBatchFile, IsTheReservedNameWithCmdAppendedAndGoesWithItsReservation) {
  TTestFolder folder;
  TTemporaryFolderOverride temp(folder.Path());
  std::wstring name;
  {
    TTemporaryBatchFile batch(BatchFileContent({L"echo done"}));
    name = batch.FileName();
    EXPECT_EQ(name.substr(0, folder.Path().size()), folder.Path());
    const std::wstring file = FileNamePart(name);
    EXPECT_TRUE(std::regex_match(file, std::wregex(L"tmp[0-9A-Fa-f]{1,4}\\.tmp\\.cmd"))) << file;
    EXPECT_EQ(ReadBytes(name), "@echo off\r\necho done\r\n\r\n");
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::wstring>{file.substr(0, file.size() - 4), file}));
  }
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST(TemporaryBatchFile, TwoFilesNeverShareAName) {
  TTestFolder folder;
  TTemporaryFolderOverride temp(folder.Path());
  TTemporaryBatchFile first("one"), second("two");
  EXPECT_NE(first.FileName(), second.FileName());
  EXPECT_EQ(ReadBytes(first.FileName()), "one");
  EXPECT_EQ(ReadBytes(second.FileName()), "two");
}

// A TMP folder that does not exist throws with a system message and leaves no file behind.
TEST(TemporaryBatchFile, AMissingTemporaryFolderRaisesTheSystemText) {
  TTestFolder folder;
  TTemporaryFolderOverride temp(folder / L"missing\\");
  try {
    TTemporaryBatchFile batch("echo");
    FAIL() << "created " << WideToUtf8(batch.FileName());
  } catch (const Exception& error) {
    EXPECT_FALSE(error.Message().empty());
  }
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

// User and folder names may hold blanks, "&", parentheses, separators and a "%"; the
// interpreter must still run exactly the batch file.
class TemporaryBatchFileFolder : public testing::TestWithParam<const wchar_t*> {};

// The marker file proves the batch ran, and exit /b 3 proves its exit code reaches the caller
// unchanged.
TEST_P(TemporaryBatchFileFolder, RunsInAFolderWhoseNameTheInterpreterTreatsSpecially) {
  TTestFolder folder;
  const std::wstring special = folder / GetParam();
  ::CreateDirectoryW(special.c_str(), nullptr);
  TTemporaryFolderOverride temp(special);
  const std::wstring marker = folder / L"marker.txt";
  TTemporaryBatchFile batch(BatchFileContent({L"echo ran> \"" + marker + L"\"", L"exit /b 3"}));
  EXPECT_EQ(RunWithInterpreter(batch.FileName()), 3u);
  EXPECT_EQ(ReadBytes(marker), "ran\r\n");
}

// The folder names hold blanks, &, parentheses, ^, %, commas, semicolons and =.
INSTANTIATE_TEST_SUITE_P(Names, TemporaryBatchFileFolder,
                         testing::Values(L"Ann & Bob (Home) ^x\\", L"50%off\\", L"a,b;c=d\\", L"%USERNAME\\"));
