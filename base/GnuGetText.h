#pragma once
// The translation function: every user-visible text passes through Tr, with the English
// source text as the message id of the "default" domain.
#include <functional>
#include <memory>
#include <string>

class TFileLocator;
class TMoFile;

std::wstring Tr(const std::wstring& msgid);

// One text domain in one language: the catalogue of the first language of the code (full
// code, then its first two letters) whose file exists for the locator; English source texts
// when there is none. A catalogue that cannot be read is reported once through
// `reportError` and leaves the texts English, so a broken catalogue never stops the program.
class TGnuGetText {
public:
  TGnuGetText(const TFileLocator& locator, const std::wstring& languageCode,
              const std::function<void(const std::wstring&)>& reportError);

  std::wstring gettext(const std::wstring& msgid) const;
  // The language whose catalogue is in use; empty for the English source texts.
  const std::wstring& Language() const { return FLanguage; }

private:
  std::shared_ptr<const TMoFile> FCatalogue;
  std::wstring FLanguage;
};

// The translation Tr uses: the program's own catalogues, the language of LANG or the user's
// Windows language; made on first use.
const TGnuGetText& DefaultInstance();
