#pragma once
// The rules of the embedded catalogues that need no Windows call: which RCDATA names are
// catalogues, the relative path each one stands for, and which languages a user's setting
// asks for.
#include <string>
#include <vector>

#include "Quorvel.Exceptions.h"

// Catalogue resources are named IDR_TRANS_<LANG>_<DOMAIN>.
inline constexpr wchar_t CatalogueResourcePrefix[] = L"IDR_TRANS_";
inline constexpr wchar_t DefaultTextDomain[] = L"default";

struct GLanguageTableEntry {
  std::wstring FileName;    // locale\<language>\LC_MESSAGES\<domain>.mo, relative to the program's folder
  std::wstring ResourceId;  // the RCDATA resource name
};

// Whether a resource name starts with the catalogue prefix (case counts).
bool IsCatalogueResourceName(const std::wstring& name);

// One entry per name in order; a name without a domain part is skipped, parts after the
// domain are ignored.
std::vector<GLanguageTableEntry> BuildLanguageTable(const TStrings& names);

// locale\<language>\LC_MESSAGES\<domain>.mo
std::wstring CatalogueFileName(const std::wstring& language, const std::wstring& domain);

// The language code: the LANG variable without anything from its first full stop, or the
// user's Windows language ("de_DE") when that leaves nothing.
std::wstring LanguageCode(const std::wstring& langVariable, const std::wstring& userLanguage);

// The languages whose catalogues are tried, in order: the full code, then its first two letters.
TStrings CatalogueLanguages(const std::wstring& code);
