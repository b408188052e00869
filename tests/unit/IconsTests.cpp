#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <vector>

#include "IconWidth.h"
#include "Quorvel.Icons.h"
#include "TestFolder.h"
#include "Win32.h"

namespace {

std::wstring SystemFile(const std::wstring& name) {
  wchar_t folder[MAX_PATH];
  ::GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\" + name;
}

// What the system gives for one icon of a file: the large one, else the small one.
std::vector<uint32_t> ExpectedBits(const std::wstring& file, int index) {
  HICON large = nullptr, small = nullptr;
  ::ExtractIconExW(file.c_str(), index, &large, &small, 1);
  TUniqueIcon largeIcon(large), smallIcon(small);
  return IconPixels(largeIcon ? largeIcon.Get() : smallIcon.Get());
}

// The icon resource of an identifier in a file, at the large icons' size.
std::vector<uint32_t> ResourceBits(const std::wstring& file, int id) {
  const TUniqueModule module(::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  const TUniqueIcon icon(
      static_cast<HICON>(::LoadImageW(module.Get(), MAKEINTRESOURCEW(id), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                      ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR)));
  return IconPixels(icon.Get());
}

std::vector<uint32_t> ExtractedBits(const std::wstring& exeFile, const std::wstring& iconFile, int index) {
  TUniqueIcon icon = TIconExtractor().GetIcon(exeFile, iconFile, index, ::GetSystemMetrics(SM_CXICON));
  EXPECT_TRUE(icon);
  return IconPixels(icon.Get());
}

BOOL CALLBACK FirstIconGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
  if (!IS_INTRESOURCE(name)) return TRUE;
  *reinterpret_cast<int*>(found) = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  return FALSE;
}

// The resource identifier of the file's first icon group with a numeric identifier.
int FirstIconResourceId(const std::wstring& file) {
  TUniqueModule module(::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  int id = 0;
  ::EnumResourceNamesW(module.Get(), RT_GROUP_ICON, FirstIconGroup, reinterpret_cast<LONG_PTR>(&id));
  return id;
}

const std::wstring Shell32 = SystemFile(L"shell32.dll");

}  // namespace

TEST(IconExtractor, AnIconFileWithAnEnvironmentReferenceIsFoundAfterExpansion) {
  ASSERT_NE(ExpectedBits(Shell32, 3), ExpectedBits(Shell32, 0));
  EXPECT_EQ(ExtractedBits(L"", L"%SystemRoot%\\system32\\shell32.dll", 3), ExpectedBits(Shell32, 3));
}

TEST(IconExtractor, WithoutIconFileTheExecutablesFirstIconIsTaken) {
  const std::wstring notepad = SystemFile(L"notepad.exe");
  ASSERT_FALSE(ExpectedBits(notepad, 0).empty());
  EXPECT_EQ(ExtractedBits(notepad, L"", 5), ExpectedBits(notepad, 0));
}

TEST(IconExtractor, AnIndexBeyondTheIconsGivesTheFilesFirstIcon) {
  EXPECT_EQ(ExtractedBits(SystemFile(L"notepad.exe"), Shell32, 100000), ExpectedBits(Shell32, 0));
}

TEST(IconExtractor, WithNeitherFileTheShellLibrarysIcon72IsTaken) {
  TTestFolder folder;
  ASSERT_NE(ExpectedBits(Shell32, 72), ExpectedBits(Shell32, 0));
  EXPECT_EQ(ExtractedBits(folder / L"tool.exe", folder / L"tool.ico", 1), ExpectedBits(Shell32, 72));
}

TEST(IconExtractor, ANegativeIndexSelectsByResourceIdentifierElseTheFirstIcon) {
  const int id = FirstIconResourceId(Shell32);
  ASSERT_GT(id, 0);
  // Wine's shell library does not look icons up by identifier; the icon resource of that
  // identifier is what Windows gives.
  const std::vector<uint32_t> byIdentifier = ExpectedBits(Shell32, -id);
  EXPECT_EQ(ExtractedBits(L"", Shell32, -id), byIdentifier.empty() ? ResourceBits(Shell32, id) : byIdentifier);
  EXPECT_EQ(ExtractedBits(L"", Shell32, -32000), ExpectedBits(Shell32, 0));
}

TEST(IconExtractor, TheLastResortIsACopyThatTheCallerMayDestroy) {
  TTestFolder folder;
  // Destroying the handle must leave the program's own icon usable for the next caller.
  for (int i = 0; i < 2; ++i) {
    TUniqueIcon icon = TIconExtractor().GetIcon(folder / L"a.exe", L"", 0, 32);
    ASSERT_TRUE(icon);
    EXPECT_TRUE(::DestroyIcon(icon.Release()));
  }
}

// At 150 % a tile asks for 48 pixels and the tray for 24: an icon drawn at 32 or 16 and stretched
// to them is blurred.
TEST(IconExtractor, EveryIconIsDrawnAtTheSizeAskedFor) {
  TTestFolder folder;
  for (const int size : {16, 24, 32, 48, 64}) {
    EXPECT_EQ(IconWidth(TIconExtractor().GetIcon(L"", Shell32, 3, size).Get()), size) << size;
    EXPECT_EQ(IconWidth(TIconExtractor().GetIcon(folder / L"a.exe", L"", 0, size).Get()), size) << size;
    EXPECT_EQ(IconWidth(LoadIconAtSize(nullptr, IDI_INFORMATION, size).Get()), size) << size;
  }
}
