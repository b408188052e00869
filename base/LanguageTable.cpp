/*
 * Maps catalogue resource names to the relative catalogue paths they stand for. It also derives
 * the candidate languages from the LANG value or the user's language.
 */
#include "LanguageTable.h"

#include "TextConv.h"

bool IsCatalogueResourceName(const std::wstring& name) { return name.starts_with(CatalogueResourcePrefix); }

std::vector<GLanguageTableEntry> BuildLanguageTable(const TStrings& names) {
  std::vector<GLanguageTableEntry> table;
  for (const auto& name : names) {
    if (!IsCatalogueResourceName(name)) continue;
    // For example, "IDR_TRANS_DE_DEFAULT" leaves "DE_DEFAULT", which splits at 2 into language
    // "DE" and domain "DEFAULT", giving locale\de\LC_MESSAGES\default.mo.
    const std::wstring rest = name.substr(std::char_traits<wchar_t>::length(CatalogueResourcePrefix));
    const size_t split = rest.find(L'_');
    if (split == std::wstring::npos) continue;
    const std::wstring language = rest.substr(0, split);
    // With no second underscore, find returns npos and the length wraps to a huge count, so substr
    // takes the rest; "DE_DEFAULT_X" still gives "DEFAULT".
    const std::wstring domain = rest.substr(split + 1, rest.find(L'_', split + 1) - split - 1);
    if (language.empty() || domain.empty()) continue;
    // Resource names are stored in upper case; the catalogue paths are lower case.
    table.push_back({CatalogueFileName(AsciiLower(language), AsciiLower(domain)), name});
  }
  return table;
}

std::wstring CatalogueFileName(const std::wstring& language, const std::wstring& domain) {
  return L"locale\\" + language + L"\\LC_MESSAGES\\" + domain + L".mo";
}

std::wstring LanguageCode(const std::wstring& langVariable, const std::wstring& userLanguage) {
  // "de_DE.UTF-8" gives "de_DE"; an empty LANG, or one starting with ".", falls back to
  // userLanguage.
  const std::wstring code = langVariable.substr(0, langVariable.find(L'.'));
  return code.empty() ? userLanguage : code;
}

TStrings CatalogueLanguages(const std::wstring& code) {
  TStrings languages;
  if (!code.empty()) languages.push_back(code);
  // "de_DE" gives ["de_DE", "de"], "de" gives only ["de"], and an empty code gives no languages.
  if (code.size() > 2) languages.push_back(code.substr(0, 2));
  return languages;
}
