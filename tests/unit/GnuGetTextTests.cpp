/*
 * Tests how catalogues are found and used: resources named as catalogues in the running test
 * program, real .mo files written into a private temporary folder, and the TGnuGetText translator
 * built on a TFileLocator. The Catalogues fixture creates a fresh folder before each test and
 * deletes it afterwards, writes catalogues with MoBytes, and builds locators that register the
 * program's resources under that folder. The tests cover which resources are collected, the
 * precedence of embedded over real files, and fallback from a full language code to its first two
 * letters. They also cover error reports for damaged or non-UTF-8 catalogues and translation of a
 * window tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GnuGetText.Windows.h"
#include "GnuGetText.h"
#include "MoBuilder.h"
#include "TextConv.h"
#include "Win32.h"

namespace {

namespace fs = std::filesystem;

// Relative location of the German default-domain catalogue. Written with backslashes because the
// locator compares paths exactly, case included.
const std::wstring GermanFile = L"locale\\de\\LC_MESSAGES\\default.mo";

// A program folder of the test's own, with real catalogue files written into it.
class Catalogues : public testing::Test {
protected:
  void SetUp() override {
    // Process id plus a per-process counter gives each test its own folder name, so concurrent
    // test processes and consecutive tests do not share files. remove_all clears leftovers of an
    // earlier run with the same name.
    static int serial = 0;
    FFolder = fs::temp_directory_path() /
              (L"quorvel-catalogues-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial));
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
  }
  void TearDown() override { fs::remove_all(FFolder); }

  // Ends with a backslash because the tests build catalogue paths by plain concatenation, as in
  // Folder() + GermanFile.
  std::wstring Folder() const { return FFolder.wstring() + L"\\"; }

  void WriteRealCatalogue(const std::wstring& relative, const std::string& protocols) const {
    const fs::path path = FFolder / relative;
    fs::create_directories(path.parent_path());
    // The file holds only the header entry and a "Protocols" entry, so a test can tell which
    // catalogue answered from the translation of that one text.
    std::ofstream(path, std::ios::binary) << MoBytes({{"", Utf8Header}, {"Protocols", protocols}});
  }

  // The locator of this test program, whose resources hold the catalogues.
  TFileLocator EmbeddedLocator() const {
    // Returned by value, so each call makes a new locator with its own registration of the
    // resources.
    TFileLocator locator(Folder());
    locator.AnalyzeVirtualResources(::GetModuleHandleW(nullptr));
    return locator;
  }

  std::wstring Translated(const TFileLocator& locator, const std::wstring& code, const std::wstring& msgid) const {
    // Any error the translator reports is recorded as a non-fatal failure. The translator is a
    // temporary used for a single gettext call.
    return TGnuGetText(locator, code, [](const std::wstring& message) { ADD_FAILURE() << WideToUtf8(message); })
        .gettext(msgid);
  }

  fs::path FFolder;
};

}  // namespace

TEST(CatalogueResources, OnlyNamedCatalogueResourcesAreCollected) {
  // The comparison is exact, so an extra or missing catalogue resource in the test program, or a
  // different order, fails.
  const TStrings names = LoadCatalogueNames(ModuleFileName(nullptr));
  EXPECT_EQ(names, (TStrings{L"IDR_TRANS_DE_DEFAULT", L"IDR_TRANS_DE_DEFAULT_COPY", L"IDR_TRANS_NODOMAIN",
                             L"IDR_TRANS_XX_DEFAULT"}));
}

TEST(CatalogueResources, AFileThatIsNoProgramHasNone) {
  // Neither a missing file nor a module without such resources raises an error; both give an empty
  // list.
  EXPECT_TRUE(LoadCatalogueNames(L"C:\\does\\not\\exist.exe").empty());
  EXPECT_TRUE(LoadCatalogueNames(ModuleFileName(::GetModuleHandleW(L"kernel32.dll"))).empty());
}

TEST_F(Catalogues, EveryCatalogueResourceIsRegisteredUnderItsPath) {
  const TFileLocator locator = EmbeddedLocator();
  // Four resource names are collected but three rows are expected, so not every named resource
  // becomes a row.
  ASSERT_EQ(locator.LanguageTable().size(), 3u);
  EXPECT_EQ(locator.LanguageTable()[0].FileName, GermanFile);
  EXPECT_EQ(locator.LanguageTable()[0].ResourceId, L"IDR_TRANS_DE_DEFAULT");
  EXPECT_TRUE(locator.IsVirtualCatalogue(Folder() + GermanFile));
  EXPECT_TRUE(locator.FileExists(Folder() + GermanFile));
  // The xx path is registered even though its content cannot be read as a catalogue, as the
  // damaged-catalogue test shows.
  EXPECT_TRUE(locator.IsVirtualCatalogue(Folder() + L"locale\\xx\\LC_MESSAGES\\default.mo"));
  // The path must be the same, case included.
  EXPECT_FALSE(locator.IsVirtualCatalogue(Folder() + L"LOCALE\\DE\\LC_MESSAGES\\default.mo"));
  EXPECT_FALSE(locator.IsVirtualCatalogue(Folder() + L"locale\\fr\\LC_MESSAGES\\default.mo"));
  EXPECT_FALSE(locator.FileExists(Folder() + L"locale\\fr\\LC_MESSAGES\\default.mo"));
  EXPECT_FALSE(locator.OpenVirtualCatalogue(Folder() + L"locale\\fr\\LC_MESSAGES\\default.mo"));
}

TEST_F(Catalogues, TheFirstRegistrationOfAPathWins) {
  // IDR_TRANS_DE_DEFAULT_COPY (no catalogue) names the same path after the real one.
  const auto catalogue = EmbeddedLocator().GetMoFile(Folder() + GermanFile);
  // "Protokolle" shows that the earlier, real resource answered and not the copy registered after
  // it.
  EXPECT_EQ(catalogue->Find(L"Protocols"), L"Protokolle");
}

TEST_F(Catalogues, TheEmbeddedCatalogueWinsOverARealFileOfTheSamePath) {
  WriteRealCatalogue(GermanFile, "from the real file");
  // Once a resource is registered under a path, the file on disk at that path is not read.
  EXPECT_EQ(Translated(EmbeddedLocator(), L"de_DE", L"Protocols"), L"Protokolle");
}

TEST_F(Catalogues, WithoutCatalogueResourcesRealFilesAreRead) {
  WriteRealCatalogue(GermanFile, "from the real file");
  TFileLocator locator(Folder());
  // kernel32 holds no catalogue resources, so the table stays empty and lookups fall through to
  // the disk.
  locator.AnalyzeVirtualResources(::GetModuleHandleW(L"kernel32.dll"));
  EXPECT_TRUE(locator.LanguageTable().empty());
  EXPECT_EQ(Translated(locator, L"de_DE", L"Protocols"), L"from the real file");
}

TEST_F(Catalogues, ARealFileServesALanguageWithoutResource) {
  WriteRealCatalogue(L"locale\\fr\\LC_MESSAGES\\default.mo", "Protocoles");
  // One locator serves French from the file written to disk and German from the resource.
  EXPECT_EQ(Translated(EmbeddedLocator(), L"fr_FR", L"Protocols"), L"Protocoles");
  EXPECT_EQ(Translated(EmbeddedLocator(), L"de_DE", L"Protocols"), L"Protokolle");
}

TEST_F(Catalogues, TheFullCodeIsTriedBeforeItsFirstTwoLetters) {
  WriteRealCatalogue(L"locale\\de_AT\\LC_MESSAGES\\default.mo", "Protokolle (AT)");
  EXPECT_EQ(Translated(EmbeddedLocator(), L"de_AT", L"Protocols"), L"Protokolle (AT)");
  // No de_CH folder exists, so lookup falls back to "de" and the embedded catalogue.
  EXPECT_EQ(Translated(EmbeddedLocator(), L"de_CH", L"Protocols"), L"Protokolle");
}

struct LanguageCase {
  const wchar_t* Code;
  const wchar_t* Language;
  const wchar_t* Protocols;
};

class CatalogueLanguage : public Catalogues, public testing::WithParamInterface<LanguageCase> {};

TEST_P(CatalogueLanguage, GermanForGermanCodesEnglishOtherwise) {
  // FAIL in the report callback makes any reported error fail the test.
  const TGnuGetText translation(EmbeddedLocator(), GetParam().Code, [](const std::wstring&) { FAIL(); });
  // Language is the code of the catalogue actually used: "de" for every German code, and empty
  // when no catalogue applies, as for "fr_FR" in this fresh folder, "C" and "".
  EXPECT_EQ(translation.Language(), GetParam().Language);
  EXPECT_EQ(translation.gettext(L"Protocols"), GetParam().Protocols);
  // A msgid missing from the catalogue comes back unchanged.
  EXPECT_EQ(translation.gettext(L"A text no catalogue has"), L"A text no catalogue has");
}

INSTANTIATE_TEST_SUITE_P(GnuGetText, CatalogueLanguage,
                         testing::Values(LanguageCase{L"de_AT", L"de", L"Protokolle"},
                                         LanguageCase{L"de_DE", L"de", L"Protokolle"},
                                         LanguageCase{L"de", L"de", L"Protokolle"},
                                         LanguageCase{L"fr_FR", L"", L"Protocols"},
                                         LanguageCase{L"en_US", L"", L"Protocols"},
                                         LanguageCase{L"C", L"", L"Protocols"}, LanguageCase{L"", L"", L"Protocols"}));

TEST_F(Catalogues, ADamagedCatalogueIsReportedOnceAndLeavesEnglish) {
  const std::wstring path = Folder() + L"locale\\xx\\LC_MESSAGES\\default.mo";
  // Called directly, GetMoFile throws for the damaged xx resource. The translator instead reports
  // the error through its callback and falls back to English.
  EXPECT_THROW(EmbeddedLocator().GetMoFile(path), EMoFileError);
  TStrings reports;
  const TGnuGetText translation(EmbeddedLocator(), L"xx_YY",
                                [&](const std::wstring& message) { reports.push_back(message); });
  // Exactly one report, naming the full virtual path.
  EXPECT_EQ(reports, TStrings{L"This file is not a valid GNU gettext mo file: " + path});
  EXPECT_EQ(translation.Language(), L"");
  EXPECT_EQ(translation.gettext(L"Protocols"), L"Protocols");
}

TEST_F(Catalogues, ARealCatalogueWithoutUtf8IsReportedAndLeavesEnglish) {
  const fs::path path = FFolder / L"locale\\fr\\LC_MESSAGES\\default.mo";
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << MoBytes(
      {{"", "Content-Type: text/plain; charset=ISO-8859-1\n"}, {"Protocols", "Protocoles"}});
  TStrings reports;
  const TGnuGetText translation(EmbeddedLocator(), L"fr",
                                [&](const std::wstring& message) { reports.push_back(message); });
  ASSERT_EQ(reports.size(), 1u);
  // Only checks that the report mentions UTF-8, not its full wording.
  EXPECT_NE(reports[0].find(L"UTF-8"), std::wstring::npos);
  EXPECT_EQ(translation.gettext(L"Protocols"), L"Protocols");
}

TEST_F(Catalogues, TranslateComponentTranslatesTheWindowAndItsControls) {
  const TGnuGetText german(EmbeddedLocator(), L"de", [](const std::wstring&) { FAIL(); });
  // DestroyWindow on the owner also destroys its child windows, so the children created below need
  // no handles of their own.
  const std::unique_ptr<HWND__, decltype(&::DestroyWindow)> owner(
      ::CreateWindowExW(0, L"STATIC", L"Settings", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr),
      &::DestroyWindow);
  // ctest runs without a display, where Wine makes no windows; the end-to-end tests run this
  // test again on theirs.
  if (!owner) GTEST_SKIP() << "no display";
  HWND window = owner.get();
  HWND button = ::CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD, 0, 0, 80, 20, window, nullptr, nullptr, nullptr);
  // Empty group window holding a child of its own, so the test shows translation reaching
  // grandchildren and not only direct children.
  HWND group = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 30, 80, 40, window, nullptr, nullptr, nullptr);
  HWND nested = ::CreateWindowExW(0, L"STATIC", L"Reload", WS_CHILD, 0, 0, 80, 20, group, nullptr, nullptr, nullptr);
  HWND unknown =
      ::CreateWindowExW(0, L"STATIC", L"No such text", WS_CHILD, 0, 0, 80, 20, window, nullptr, nullptr, nullptr);
  ASSERT_TRUE(button && group && nested && unknown);
  // Texts with no catalogue entry are left as they are, which the unknown window checks.
  TranslateComponent(window, [&](const std::wstring& text) { return german.gettext(text); });
  auto text = [](HWND h) {
    // GetWindowTextW writes at most 255 characters plus the terminator, enough for every text used
    // here.
    wchar_t buffer[256] = {};
    ::GetWindowTextW(h, buffer, 256);
    return std::wstring(buffer);
  };
  EXPECT_EQ(text(window), L"Einstellungen");
  EXPECT_EQ(text(button), L"Abbrechen");
  EXPECT_EQ(text(nested), L"Neu laden");
  EXPECT_EQ(text(unknown), L"No such text");
}
