#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>

#include "Container.h"
#include "FileDialogService.h"
#include "FileDialogText.h"
#include "Quorvel.Icons.h"
#include "Quorvel.Registrations.h"

struct TFilterCase {
  std::wstring Filter;
  std::wstring Text;
};

class DialogFilter : public testing::TestWithParam<TFilterCase> {};

TEST_P(DialogFilter, BecomesNullSeparatedPairs) { EXPECT_EQ(DialogFilterText(GetParam().Filter), GetParam().Text); }

INSTANTIATE_TEST_SUITE_P(
    Filters, DialogFilter,
    testing::Values(TFilterCase{L"", L""},
                    TFilterCase{L"Configuration files|*.yaml", std::wstring(L"Configuration files\0*.yaml\0\0", 28)},
                    TFilterCase{L"Executables|*.exe;*.com;*.bat|All Files|*.*",
                                std::wstring(L"Executables\0*.exe;*.com;*.bat\0All Files\0*.*\0\0", 45)},
                    TFilterCase{L"Icons|*.ico|Lonely", std::wstring(L"Icons\0*.ico\0\0", 13)},
                    TFilterCase{L"Lonely", L""}));

struct TTypedCase {
  const wchar_t* Typed;
  const wchar_t* Selected;
  const wchar_t* Directory;
};

class TypedDirectoryName : public testing::TestWithParam<TTypedCase> {};

TEST_P(TypedDirectoryName, IsAbsoluteOrBelowTheSelectedFolder) {
  EXPECT_EQ(TypedDirectory(GetParam().Typed, GetParam().Selected), GetParam().Directory);
}

INSTANTIATE_TEST_SUITE_P(Names, TypedDirectoryName,
                         testing::Values(TTypedCase{L"D:\\Backup\\New", L"C:\\Data", L"D:\\Backup\\New"},
                                         TTypedCase{L"\\\\server\\share\\New", L"C:\\Data", L"\\\\server\\share\\New"},
                                         TTypedCase{L"New", L"C:\\Data", L"C:\\Data\\New"},
                                         TTypedCase{L"New\\Sub", L"C:\\Data\\", L"C:\\Data\\New\\Sub"},
                                         TTypedCase{L"New", L"", L"New"}));

TEST(FileDialogService, OptionsBecomeTheDialogsFlags) {
  EXPECT_EQ(OpenFileNameFlags({}), static_cast<uint32_t>(OFN_EXPLORER));
  EXPECT_EQ(OpenFileNameFlags({TOpenOption::ofFileMustExist, TOpenOption::ofNoTestFileCreate,
                               TOpenOption::ofEnableSizing, TOpenOption::ofNoChangeDir}),
            static_cast<uint32_t>(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOTESTFILECREATE | OFN_ENABLESIZING |
                                  OFN_NOCHANGEDIR));
}

TEST(FileDialogService, HasNoResultBeforeAConfirmedSelection) {
  EXPECT_EQ(CreateFileDialogService()->GetResult(), L"");
}

TEST(Registrations, FileDialogServicesAreNewEachTimeAndTheIconExtractorIsRegistered) {
  TContainer container;
  RegisterContainer(container);
  const auto first = container.Resolve<IFileDialogService>();
  EXPECT_NE(std::dynamic_pointer_cast<TFileDialogService>(first), nullptr);
  EXPECT_NE(first, container.Resolve<IFileDialogService>());
  EXPECT_NE(std::dynamic_pointer_cast<TIconExtractor>(container.Resolve<IIconExtractor>()), nullptr);
}
