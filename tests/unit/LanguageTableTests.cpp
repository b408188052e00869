/*
 * Checks how translation catalogues are found: resource names with the upper-case prefix become
 * locale file paths, and the language code, taken from LANG or else from the user's Windows
 * language, is widened into the list of codes to try. The cases pin down which names are dropped
 * and the order in which codes are tried.
 */
#include <gtest/gtest.h>

#include "LanguageTable.h"

TEST(LanguageTable, OneEntryPerCatalogueNameInOrder) {
  const auto table = BuildLanguageTable({L"IDR_TRANS_DE_DEFAULT", L"IDR_TRANS_FR_DEFAULT_EXTRA", L"IDR_TRANS_NODOMAIN",
                                         L"IDR_TRANS_DE_", L"IDR_TRANS__DEFAULT", L"idr_trans_it_default",
                                         L"OTHER_DATA", L"IDR_TRANS_PT_BR_DEFAULT"});
  // Only three of the eight names survive. "IDR_TRANS_NODOMAIN" has no domain part,
  // "IDR_TRANS_DE_" has an empty domain and "IDR_TRANS__DEFAULT" has an empty language, while the
  // lower-case name and "OTHER_DATA" lack the prefix.
  ASSERT_EQ(table.size(), 3u);
  // Language and domain are both lower-cased into locale\<language>\LC_MESSAGES\<domain>.mo, while
  // ResourceId keeps the name exactly as given.
  EXPECT_EQ(table[0].FileName, L"locale\\de\\LC_MESSAGES\\default.mo");
  EXPECT_EQ(table[0].ResourceId, L"IDR_TRANS_DE_DEFAULT");
  // Parts after the domain are ignored.
  EXPECT_EQ(table[1].FileName, L"locale\\fr\\LC_MESSAGES\\default.mo");
  EXPECT_EQ(table[1].ResourceId, L"IDR_TRANS_FR_DEFAULT_EXTRA");
  // The underscore splits: "PT" is the language, "BR" the domain.
  EXPECT_EQ(table[2].FileName, L"locale\\pt\\LC_MESSAGES\\br.mo");
}

struct NameCase {
  const wchar_t* Name;
  bool Catalogue;
};

class CatalogueNames : public testing::TestWithParam<NameCase> {};

TEST_P(CatalogueNames, NeedThePrefixInUpperCase) {
  EXPECT_EQ(IsCatalogueResourceName(GetParam().Name), GetParam().Catalogue);
}

// Only the prefix is checked here, so "IDR_TRANS_" passes even though BuildLanguageTable drops
// names with an empty language or domain.
INSTANTIATE_TEST_SUITE_P(LanguageTable, CatalogueNames,
                         testing::Values(NameCase{L"IDR_TRANS_DE_DEFAULT", true}, NameCase{L"IDR_TRANS_", true},
                                         NameCase{L"idr_trans_de_default", false}, NameCase{L"IDR_TRANS", false},
                                         NameCase{L"XIDR_TRANS_DE_DEFAULT", false}, NameCase{L"", false}));

struct LanguageCase {
  const wchar_t* Lang;
  const wchar_t* UserLanguage;
  const wchar_t* Code;
  TStrings Tried;
};

class LanguageChoice : public testing::TestWithParam<LanguageCase> {};

// For example, "de_AT.UTF-8" with "en_US" gives "de_AT", because LANG wins and ".UTF-8" is cut
// off; then "de" is tried. A code with no longer form, such as "de" or "C", is tried alone, and an
// empty code gives no candidates.
TEST_P(LanguageChoice, FullCodeThenFirstTwoLetters) {
  const std::wstring code = LanguageCode(GetParam().Lang, GetParam().UserLanguage);
  EXPECT_EQ(code, GetParam().Code);
  EXPECT_EQ(CatalogueLanguages(code), GetParam().Tried);
}

INSTANTIATE_TEST_SUITE_P(LanguageTable, LanguageChoice,
                         testing::Values(LanguageCase{L"de_AT.UTF-8", L"en_US", L"de_AT", {L"de_AT", L"de"}},
                                         LanguageCase{L"de_DE.UTF-8", L"fr_FR", L"de_DE", {L"de_DE", L"de"}},
                                         LanguageCase{L"fr_FR", L"de_DE", L"fr_FR", {L"fr_FR", L"fr"}},
                                         LanguageCase{L"de", L"en_US", L"de", {L"de"}},
                                         LanguageCase{L"C.UTF-8", L"de_DE", L"C", {L"C"}},
                                         // Everything from the first full stop goes; nothing left counts as unset.
                                         LanguageCase{L".fr_FR", L"de_DE", L"de_DE", {L"de_DE", L"de"}},
                                         LanguageCase{L"de_DE.UTF-8.x", L"en_US", L"de_DE", {L"de_DE", L"de"}},
                                         // Without LANG the user's Windows language counts.
                                         LanguageCase{L"", L"de_DE", L"de_DE", {L"de_DE", L"de"}},
                                         LanguageCase{L"", L"fr_FR", L"fr_FR", {L"fr_FR", L"fr"}},
                                         LanguageCase{L"", L"", L"", {}}));
