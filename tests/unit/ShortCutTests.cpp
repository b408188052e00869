/*
 * Unit tests for the shortcut helpers. Parameterised tables check how FixProgramFilesPath,
 * ShortcutFilePath and ExecArguments treat paths and identifiers. A fixture writes real .lnk files
 * into a temporary folder with TShortCut::SaveTo and reads them back with TShortCut::Load; test
 * programs are copied in first so that link targets and icon files exist on disk. Further tables
 * feed hand-built STARTUPINFOW records to TOriginatingShortcutFinder. One test writes onto the
 * user's desktop and one starts a helper program, so those two reach outside the temporary folder.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <set>

#include "CommandLineParser.h"
#include "Quorvel.ShortCut.h"
#include "Quorvel.ShortCutText.h"
#include "ShortcutFinder.h"
#include "TestPrograms.h"
#include "TextConv.h"
#include "Win32.h"

namespace {

// One row for FixProgramFilesPath: the input path, the set of paths the existence callback reports
// as present, and the expected result, where empty means no existing file was found.
struct TFixCase {
  const wchar_t* Path;
  std::set<std::wstring> Existing;
  const wchar_t* Expected;
};

class FixProgramFilesPathCases : public testing::TestWithParam<TFixCase> {};

}  // namespace

// The lambda answers existence from the row's set alone, so no case depends on what is installed
// on the machine.
TEST_P(FixProgramFilesPathCases, GivesTheFileThatExists) {
  const auto& existing = GetParam().Existing;
  EXPECT_EQ(FixProgramFilesPath(GetParam().Path, [&](const std::wstring& name) { return existing.contains(name); }),
            GetParam().Expected);
}

// Read together, the rows expect the path itself when it exists, otherwise the path with its first
// " (x86)" removed when that exists, otherwise an empty string; for example "C:\A (x86)\B
// (x86)\t.exe" tries "C:\A\B (x86)\t.exe" and never "C:\A\B\t.exe", and an upper-case "(X86)" is
// not matched.
INSTANTIATE_TEST_SUITE_P(
    Paths, FixProgramFilesPathCases,
    testing::Values(
        TFixCase{L"C:\\Program Files (x86)\\T\\t.exe",
                 {L"C:\\Program Files (x86)\\T\\t.exe", L"C:\\Program Files\\T\\t.exe"},
                 L"C:\\Program Files (x86)\\T\\t.exe"},
        TFixCase{
            L"C:\\Program Files (x86)\\T\\t.exe", {L"C:\\Program Files\\T\\t.exe"}, L"C:\\Program Files\\T\\t.exe"},
        TFixCase{L"C:\\Program Files (x86)\\T\\t.exe", {}, L""},
        // Only the first occurrence goes, and only in this spelling.
        TFixCase{
            L"C:\\A (x86)\\B (x86)\\t.exe", {L"C:\\A\\B\\t.exe", L"C:\\A\\B (x86)\\t.exe"}, L"C:\\A\\B (x86)\\t.exe"},
        TFixCase{L"C:\\Program Files (X86)\\t.exe", {L"C:\\Program Files\\t.exe"}, L""}, TFixCase{L"", {}, L""}));

// One row for ShortcutFilePath: folder, requested file name, and the full path expected, or empty
// when the name must be refused.
struct TLinkFileCase {
  const wchar_t* Folder;
  const wchar_t* FileName;
  const wchar_t* Expected;
};

class ShortcutFilePathCases : public testing::TestWithParam<TLinkFileCase> {};

TEST_P(ShortcutFilePathCases, StaysInTheFolderAndIsALink) {
  EXPECT_EQ(ShortcutFilePath(GetParam().Folder, GetParam().FileName), GetParam().Expected);
}

// Accepted names stay directly in the folder and end in ".lnk" in any case, with no doubled
// backslash after a folder that already ends in one; refused are parent steps, forward slashes,
// drive-relative names, stream suffixes, other extensions, a bare ".lnk", the device name "nul"
// and an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Names, ShortcutFilePathCases,
    testing::Values(TLinkFileCase{L"C:\\Desk", L"Starting Job.lnk", L"C:\\Desk\\Starting Job.lnk"},
                    TLinkFileCase{L"C:\\Desk\\", L"Job.LNK", L"C:\\Desk\\Job.LNK"},
                    TLinkFileCase{L"C:\\Desk", L"..\\Job.lnk", L""},
                    TLinkFileCase{L"C:\\Desk", L"a\\..\\..\\Job.lnk", L""},
                    TLinkFileCase{L"C:\\Desk", L"a/Job.lnk", L""}, TLinkFileCase{L"C:\\Desk", L"C:Job.lnk", L""},
                    TLinkFileCase{L"C:\\Desk", L"Job.lnk:stream", L""}, TLinkFileCase{L"C:\\Desk", L"Job.exe", L""},
                    TLinkFileCase{L"C:\\Desk", L".lnk", L""}, TLinkFileCase{L"C:\\Desk", L"nul.lnk", L""},
                    TLinkFileCase{L"", L"Job.lnk", L""}));

class ExecArgumentsRefused : public testing::TestWithParam<const wchar_t*> {};

TEST_P(ExecArgumentsRefused, ForAnIdentifierThatNamesNoConfiguration) {
  EXPECT_THROW(ExecArguments(GetParam()), EArgumentException);
}

// The refused identifiers include an empty one, embedded quotes, backslashes, a tab, "..", a
// device name, and spaces followed by a slash switch.
INSTANTIATE_TEST_SUITE_P(Identifiers, ExecArgumentsRefused,
                         testing::Values(L"", L"Job\" /monitor /password:x", L"Job /config", L"..", L"a\\b",
                                         L"Job\\\" /monitor", L"Job\t/config", L"con"));

class ExecArgumentsAccepted : public testing::TestWithParam<const wchar_t*> {};

// What the program reads back from the shortcut's arguments is the one switch with the
// identifier, whatever the identifier holds.
TEST_P(ExecArgumentsAccepted, ParseBackToExactlyThatIdentifier) {
  const std::wstring arguments = ExecArguments(GetParam());
  int count = 0;
  // The program name is put in front because CommandLineToArgvW applies separate rules to the
  // first token; element 0 is then skipped so only the arguments are compared.
  const TUniqueLocalMemory<wchar_t*> elements(::CommandLineToArgvW((L"Quorvel.exe " + arguments).c_str(), &count));
  ASSERT_TRUE(elements);
  const std::vector<std::wstring> parsed(elements.Get() + 1, elements.Get() + count);
  // Exactly one element proves the quoting kept spaces and dash-prefixed text inside the single
  // /exec switch instead of splitting it into further switches.
  ASSERT_EQ(parsed.size(), 1u) << WideToUtf8(arguments);
  const TSwitchValues values = ParseSwitches(parsed);
  EXPECT_EQ(values.exec, GetParam());
  EXPECT_FALSE(values.monitor);
  EXPECT_FALSE(values.config);
  // Minus one is what ParseSwitches leaves in delay when no delay switch was read, so this
  // confirms that "--delay=5" inside the identifier was not taken as a switch.
  EXPECT_EQ(values.delay, -1);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, ExecArgumentsAccepted,
                         testing::Values(L"Job", L"My Backup", L"Job -monitor", L"Job --delay=5", L"Job -password=x",
                                         L"ä ö", L"Job ", L"a%PATH%b"));

TEST(ExecArguments, KeepTheSimpleFormWhereNoQuotesAreNeeded) {
  // Quotes appear only when the identifier needs them, for example because of a space.
  EXPECT_EQ(ExecArguments(L"Backup_Home"), L"/exec:Backup_Home");
  EXPECT_EQ(ExecArguments(L"My Backup"), L"/exec:\"My Backup\"");
}

namespace {

class ShortCutFiles : public testing::Test {
protected:
  // A complete record whose target and icon are real files in the temporary folder; the icon index
  // is set to 2 so that a round trip can show it was stored.
  TShortCutDTO Data() {
    TShortCutDTO data;
    data.Path = FTarget;
    data.Description = L"ignored";
    data.WorkingDirectory = FFolder.Path();
    data.Arguments = L"/exec:Job";
    data.IconFile = FIcon;
    data.IconIndex = 2;
    return data;
  }
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  std::unique_ptr<TShortCutDTO> SaveAndLoad(const TShortCutDTO& data) {
    EXPECT_TRUE(TShortCut::SaveTo(FFolder.Path(), L"Starting Job.lnk", data));
    return TShortCut::Load(FFolder.File(L"Starting Job.lnk"));
  }

  // Must stay declared before FTarget and FIcon: members are initialised in declaration order, and
  // their initialisers copy files into this folder.
  TTempFolder FFolder;
  std::wstring FTarget = FFolder.Copy(L"sleeper.exe", L"tool\\tool.exe");
  std::wstring FIcon = FFolder.Copy(L"sleeper.exe", L"icons\\icon.exe");
};

}  // namespace

// The description passed in is not stored; the loaded link carries the fixed creator text, and the
// show command reads back as normal.
TEST_F(ShortCutFiles, AWrittenLinkReadsBackWithTheCreatorAsItsComment) {
  const auto link = SaveAndLoad(Data());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Path, FTarget);
  EXPECT_EQ(link->Description, L"Created by Quorvel");
  EXPECT_EQ(link->WorkingDirectory, FFolder.Path());
  EXPECT_EQ(link->Arguments, L"/exec:Job");
  EXPECT_EQ(link->ShowCmd, SW_SHOWNORMAL);
  EXPECT_EQ(link->IconFile, FIcon);
  EXPECT_EQ(link->IconIndex, 2);
}

// With no icon file and index 0, loading reports the target itself as the icon file.
TEST_F(ShortCutFiles, WithoutAnIconLocationTheIconIsTheTarget) {
  TShortCutDTO data = Data();
  data.IconFile.clear();
  data.IconIndex = 0;
  const auto link = SaveAndLoad(data);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->IconFile, FTarget);
}

TEST_F(ShortCutFiles, AMissingTargetOrAFolderGivesNoPath) {
  // "tool" is the folder that holds tool.exe, so the second target is a directory, not a file.
  for (const std::wstring& target : {FFolder.File(L"gone.exe"), FFolder.File(L"tool")}) {
    TShortCutDTO data = Data();
    data.Path = target;
    data.IconFile.clear();
    const auto link = SaveAndLoad(data);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Path, L"") << WideToUtf8(target);
    EXPECT_EQ(link->IconFile, L"");
  }
}

// Only "Program Files\tool.exe" exists in the temporary folder, so loading rewrites both the
// target and the icon path with the same rule FixProgramFilesPath follows.
TEST_F(ShortCutFiles, ATargetUnderX86FolderIsFoundWithoutIt) {
  const std::wstring shorter = FFolder.Copy(L"sleeper.exe", L"Program Files\\tool.exe");
  TShortCutDTO data = Data();
  data.Path = FFolder.File(L"Program Files (x86)\\tool.exe");
  data.IconFile = data.Path;
  const auto link = SaveAndLoad(data);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Path, shorter);
  EXPECT_EQ(link->IconFile, shorter);
}

TEST_F(ShortCutFiles, LongTextsAreCutToTheBuffer) {
  TShortCutDTO data = Data();
  // 406 characters in total; the bounds below accept any cut between 201 and 260 characters, as
  // long as the stored text is a prefix of what was written.
  data.Arguments = L"/exec:" + std::wstring(400, L'a');
  const auto link = SaveAndLoad(data);
  ASSERT_NE(link, nullptr);
  EXPECT_LT(link->Arguments.size(), 261u);
  EXPECT_GT(link->Arguments.size(), 200u);
  EXPECT_TRUE(data.Arguments.starts_with(link->Arguments));
}

TEST_F(ShortCutFiles, ANameOutsideTheFolderIsNotStored) {
  // Resolved naively, "tool\..\Escaped.lnk" would land directly in the temporary folder, which is
  // why that exact file is checked below.
  EXPECT_FALSE(TShortCut::SaveTo(FFolder.File(L"tool"), L"..\\Escaped.lnk", Data()));
  EXPECT_FALSE(TShortCut::SaveTo(FFolder.Path(), L"Starting Job.exe", Data()));
  EXPECT_FALSE(std::filesystem::exists(FFolder.File(L"Escaped.lnk")));
  EXPECT_FALSE(std::filesystem::exists(FFolder.File(L"Starting Job.exe")));
}

// A missing link file is an expected case: Load returns null instead of throwing.
TEST_F(ShortCutFiles, NoFileGivesNoRecordAndNoError) { EXPECT_EQ(TShortCut::Load(FFolder.File(L"none.lnk")), nullptr); }

TEST_F(ShortCutFiles, AFileThatIsNoLinkIsAnError) {
  const std::wstring file = FFolder.File(L"text.lnk");
  FFolder.Write(L"text.lnk", "not a link");
  try {
    TShortCut::Load(file);
    // Reached only if Load returned without throwing on content that is not a link.
    FAIL();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), L"Failed to load shortcut file: " + file);
  }
}

TEST_F(ShortCutFiles, SaveWritesOntoTheDesktop) {
  wchar_t desktop[MAX_PATH] = {};
  // Writes a real shortcut on the current user's desktop; create_directories covers a profile
  // whose desktop folder does not yet exist.
  ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop)));
  std::filesystem::create_directories(desktop);
  // The process id keeps parallel test runs from writing or deleting each other's link.
  const std::wstring name = L"Quorvel test " + std::to_wstring(::GetCurrentProcessId()) + L".lnk";
  const std::wstring file = std::wstring(desktop) + L"\\" + name;
  ASSERT_TRUE(TShortCut::Save(name, Data()));
  const auto link = TShortCut::Load(file);
  // Removed before the assertions, so a failing check does not leave the file on the desktop.
  std::filesystem::remove(file);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Arguments, L"/exec:Job");
}

namespace {

struct TStartupCase {
  DWORD Flags;
  const wchar_t* Title;
  bool ByShortcut;
  const wchar_t* FileName;
};

class OriginatingShortcut : public testing::TestWithParam<TStartupCase> {};

}  // namespace

TEST_P(OriginatingShortcut, IsTheTitleOnlyWhenItNamesALink) {
  STARTUPINFOW info = {};
  info.cb = sizeof(info);
  info.dwFlags = GetParam().Flags;
  // The title lives in a writable local string because lpTitle is a non-const pointer; a null
  // title in the row leaves lpTitle null.
  std::wstring title = GetParam().Title ? GetParam().Title : L"";
  info.lpTitle = GetParam().Title ? title.data() : nullptr;
  TOriginatingShortcutFinder finder(info);
  title.assign(title.size(), L'x');  // the finder keeps its own copy
  EXPECT_EQ(finder.IsRunByShortcut(), GetParam().ByShortcut);
  EXPECT_EQ(finder.GetShortcutFileName(), GetParam().FileName);
}

// A title counts only with STARTF_TITLEISLINKNAME set, as an absolute drive or UNC path ending in
// ".lnk" in any case with a non-empty name before the extension.
INSTANTIATE_TEST_SUITE_P(
    Startups, OriginatingShortcut,
    testing::Values(
        TStartupCase{STARTF_TITLEISLINKNAME, L"C:\\Desk\\Starting Job.lnk", true, L"C:\\Desk\\Starting Job.lnk"},
        TStartupCase{STARTF_TITLEISLINKNAME | STARTF_USESHOWWINDOW, L"C:\\a.lnk", true, L"C:\\a.lnk"},
        TStartupCase{STARTF_TITLEISLINKNAME, L"\\\\server\\share\\Job.LNK", true, L"\\\\server\\share\\Job.LNK"},
        // What the starter claims is a link must be one before it is offered for deletion.
        TStartupCase{STARTF_TITLEISLINKNAME, nullptr, false, L""},
        TStartupCase{STARTF_TITLEISLINKNAME, L"C:\\Users\\me\\Documents\\thesis.docx", false, L""},
        TStartupCase{STARTF_TITLEISLINKNAME, L"Job.lnk", false, L""},
        TStartupCase{STARTF_TITLEISLINKNAME, L"C:\\Desk\\", false, L""},
        TStartupCase{STARTF_TITLEISLINKNAME, L"C:\\Desk\\.lnk", false, L""},
        TStartupCase{0, L"C:\\Desk\\Starting Job.lnk", false, L""},
        TStartupCase{STARTF_USESHOWWINDOW, L"Some title", false, L""}));

// Started with CreateProcessW and no link flag, the helper writes what the finder saw into the
// file; "0" followed by an empty line is the expected no-shortcut answer, with up to ten seconds
// allowed for the helper to finish.
TEST(OriginatingShortcutOfAProcess, StartedDirectlyItIsNone) {
  TTempFolder folder;
  const std::wstring output = folder.File(L"origin.txt");
  TStartedProcess process(TestProgram(L"linkorigin.exe"), L"\"" + output + L"\"");
  ASSERT_TRUE(process.Ended(10000));
  EXPECT_EQ(ReadText(output), "0\n\n");
}
