/*
 * Tests the file helpers. WriteFileReplacing must leave only the target file and, when it fails,
 * keep the old content and leave no temporary file behind. It must wait out a brief reader that
 * allows deletion. ReadFileContent must raise EOSError with the Windows error code and a formatted
 * message naming the file, and must refuse oversized files. Smaller tests cover
 * TUniqueKernelHandle's test for a handle, FileExists, DirectoryExists and ForceDirectories.
 */
#include <gtest/gtest.h>

#include <thread>

#include "FileIO.h"
#include "Format.h"
#include "Quorvel.TextRules.h"
#include "TestFolder.h"
#include "Win32.h"

// Three replacements, the last one empty, must leave just a.yaml: no temporary or backup file
// survives. Empty content reads back as an empty string.
TEST(FileIO, WritesANewFileAndReplacesItLeavingNothingElse) {
  TTestFolder folder;
  const auto file = folder / L"a.yaml";
  WriteFileReplacing(file, "first");
  EXPECT_EQ(ReadFileContent(file), "first");
  WriteFileReplacing(file, "second, longer");
  WriteFileReplacing(file, "");
  EXPECT_EQ(ReadFileContent(file), "");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::wstring>{L"a.yaml"});
}

namespace {

// The replacement fails as a whole: the old content stays and no temporary file is left.
void ExpectOldFileKept(const TTestFolder& folder, const std::wstring& file) {
  // The failure must be EFileReplaceError and not just any error, and the old bytes and the single
  // folder entry must both remain.
  EXPECT_THROW(WriteFileReplacing(file, "new"), EFileReplaceError);
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::wstring>{L"a.yaml"});
}

}  // namespace

// The read-only attribute makes the replacement fail.
TEST(FileIO, AReadOnlyFileStaysAsItWas) {
  TTestFolder folder;
  WriteBytes(folder / L"a.yaml", "old");
  ::SetFileAttributesW((folder / L"a.yaml").c_str(), FILE_ATTRIBUTE_READONLY);
  ExpectOldFileKept(folder, folder / L"a.yaml");
}

// The handle shares reading and writing but not deletion, so the file can be neither renamed nor
// removed while it is held. It stays open for the whole call, and the replacement must give up
// with the old content intact.
TEST(FileIO, AFileHeldOpenWithoutDeleteSharingStaysAsItWas) {
  TTestFolder folder;
  WriteBytes(folder / L"a.yaml", "old");
  TUniqueKernelHandle held(::CreateFileW((folder / L"a.yaml").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  ExpectOldFileKept(folder, folder / L"a.yaml");
}

// The reader shares deletion but not writing and is closed after about 100 ms on another thread.
// The replacement must succeed once it is gone, so it has to outlast the reader and not fail at
// once. Moving the handle into the lambda gives the thread sole ownership of it.
TEST(FileIO, AFileReadForAMomentIsReplacedOnceTheReaderIsDone) {
  TTestFolder folder;
  const auto file = folder / L"a.yaml";
  WriteBytes(file, "old");
  TUniqueKernelHandle reader(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader);
  std::thread closer([reader = std::move(reader)]() mutable {
    ::Sleep(100);
    reader.Reset();
  });
  WriteFileReplacing(file, "new");
  closer.join();
  EXPECT_EQ(ReadBytes(file), "new");
}

// The parent folder "missing" does not exist. The EOSError's message must contain the file name.
TEST(FileIO, WritingIntoAMissingFolderFailsWithTheFileName) {
  TTestFolder folder;
  try {
    WriteFileReplacing(folder / L"missing\\a.yaml", "x");
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_NE(e.Message().find(L"a.yaml"), std::wstring::npos);
  }
}

// The writer opens the file with share mode 0, exclusive, so reading it must fail as well.
TEST(FileIO, ReadingAMissingOrLockedFileFails) {
  TTestFolder folder;
  EXPECT_THROW(ReadFileContent(folder / L"missing.yaml"), EOSError);
  const auto file = folder / L"locked.yaml";
  WriteBytes(file, "x");
  TUniqueKernelHandle writer(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_THROW(ReadFileContent(file), EOSError);
}

// The file that cannot be read, and the Windows error that says why.
struct TUnreadableCase {
  const char* Name;
  DWORD Code;
};

class UnreadableFile : public testing::TestWithParam<TUnreadableCase> {};

// Each cause is made by hand. Nothing is created for the missing file; a folder named a.yaml gives
// access denied; an exclusive writer gives a sharing violation. The message must match the
// template exactly, for example ending in "(0x00000002)" for ERROR_FILE_NOT_FOUND.
TEST_P(UnreadableFile, TheMessageNamesTheFileTheCauseAndTheCode) {
  TTestFolder folder;
  const auto file = folder / L"a.yaml";
  TUniqueKernelHandle writer;
  if (GetParam().Code == ERROR_SHARING_VIOLATION) {
    WriteBytes(file, "x");
    writer.Reset(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
  }
  if (GetParam().Code == ERROR_ACCESS_DENIED) {
    ASSERT_TRUE(::CreateDirectoryW(file.c_str(), nullptr));
  }
  try {
    ReadFileContent(file);
    FAIL() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), GetParam().Code);
    EXPECT_EQ(e.Message(), Format(L"The file \"%s\" could not be opened: %s (0x%.8x)",
                                  {file, SystemErrorMessage(GetParam().Code), GetParam().Code}));
  }
}

INSTANTIATE_TEST_SUITE_P(Causes, UnreadableFile,
                         testing::Values(TUnreadableCase{"Missing", ERROR_FILE_NOT_FOUND},
                                         TUnreadableCase{"Folder", ERROR_ACCESS_DENIED},
                                         TUnreadableCase{"Locked", ERROR_SHARING_VIOLATION}),
                         [](const testing::TestParamInfo<TUnreadableCase>& test) {
                           return std::string(test.param.Name);
                         });

// Both INVALID_HANDLE_VALUE, which CreateFileW returns on failure, and a default handle must test
// false; a real event handle tests true.
TEST(UniqueKernelHandle, TheFailureValueOfCreateFileIsNoHandle) {
  const TUniqueKernelHandle failed(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(failed);
  const TUniqueKernelHandle none;
  EXPECT_FALSE(none);
  TUniqueKernelHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_TRUE(event);
}

// Each function answers only for its own kind: a file is not a directory, the folder is not a
// file, and a missing name is neither.
TEST(FileIO, ExistenceOfFilesAndDirectories) {
  TTestFolder folder;
  WriteBytes(folder / L"f.txt", "x");
  EXPECT_TRUE(FileExists(folder / L"f.txt"));
  EXPECT_FALSE(DirectoryExists(folder / L"f.txt"));
  EXPECT_FALSE(FileExists(folder.Path()));
  EXPECT_TRUE(DirectoryExists(folder.Path()));
  EXPECT_FALSE(FileExists(folder / L"none"));
  EXPECT_FALSE(DirectoryExists(folder / L"none"));
}

// A trailing backslash is accepted, and a folder that already exists still gives true. A path that
// runs through a file cannot be created and gives false.
TEST(FileIO, ForceDirectoriesCreatesEveryMissingParent) {
  TTestFolder folder;
  EXPECT_TRUE(ForceDirectories(folder / L"a\\b\\c\\"));
  EXPECT_TRUE(DirectoryExists(folder / L"a\\b\\c"));
  EXPECT_TRUE(ForceDirectories(folder / L"a\\b"));
  WriteBytes(folder / L"file", "x");
  EXPECT_FALSE(ForceDirectories(folder / L"file\\sub"));
}

// One byte over MaxReadFileSize is enough to be refused; the message must name the file. The test
// catches the base Exception, so it does not fix the exact type.
TEST(FileIO, AnOversizedFileIsRefusedWithItsName) {
  TTestFolder folder;
  const auto file = folder / L"huge.yaml";
  WriteBytes(file, std::string(MaxReadFileSize + 1, 'x'));
  try {
    ReadFileContent(file);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(L"huge.yaml"), std::wstring::npos);
  }
}
