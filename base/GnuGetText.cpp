/*
 * Builds a translation from the first catalogue file that exists among the candidate languages and
 * answers lookups, falling back to the message id itself. Tr goes through one process-wide
 * instance that is built once from a maker kept in a function-local static.
 */
#include "GnuGetText.h"

#include "LanguageTable.h"
#include "MoFile.h"

namespace {

std::function<TGnuGetText()>& DefaultInstanceMaker() {
  static std::function<TGnuGetText()> maker;
  return maker;
}

}  // namespace

TGnuGetText::TGnuGetText(const ICatalogueFiles& locator, const std::wstring& languageCode,
                         const std::function<void(const std::wstring&)>& reportError) {
  for (const auto& language : CatalogueLanguages(languageCode)) {
    const std::wstring path = locator.Folder() + CatalogueFileName(language, DefaultTextDomain);
    if (!locator.FileExists(path)) continue;
    try {
      FCatalogue = locator.GetMoFile(path);
      FLanguage = language;
    } catch (const Exception& error) {
      reportError(error.Message());
    }
    // This returns after the first existing file even when loading it failed, so a broken
    // full-code catalogue does not fall back to the two-letter one and the texts stay English.
    return;
  }
}

std::wstring TGnuGetText::gettext(const std::wstring& msgid) const {
  if (!FCatalogue) return msgid;
  return FCatalogue->Find(msgid).value_or(msgid);
}

void SetDefaultInstanceMaker(std::function<TGnuGetText()> maker) { DefaultInstanceMaker() = std::move(maker); }

const TGnuGetText& DefaultInstance() {
  // The instance is built on the first call, so a maker set after any Tr call has no effect.
  static const TGnuGetText instance = DefaultInstanceMaker() ? DefaultInstanceMaker()() : TGnuGetText();
  return instance;
}

std::wstring Tr(const std::wstring& msgid) { return DefaultInstance().gettext(msgid); }
