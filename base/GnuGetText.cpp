#include "GnuGetText.h"

#include "GnuGetText.Windows.h"
#include "Win32.h"

TGnuGetText::TGnuGetText(const TFileLocator& locator, const std::wstring& languageCode,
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
    return;
  }
}

std::wstring TGnuGetText::gettext(const std::wstring& msgid) const {
  if (!FCatalogue) return msgid;
  return FCatalogue->Find(msgid).value_or(msgid);
}

const TGnuGetText& DefaultInstance() {
  static const TGnuGetText instance = [] {
    TFileLocator locator(ExecutableFolder());
    locator.AnalyzeVirtualResources(::GetModuleHandleW(nullptr));
    // Not translated: the catalogue is what failed.
    return TGnuGetText(locator, LanguageCode(EnvironmentVariable(L"LANG"), UserLanguage()), [](const std::wstring& message) {
      ::MessageBoxW(nullptr, message.c_str(), L"Error!", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    });
  }();
  return instance;
}

std::wstring Tr(const std::wstring& msgid) { return DefaultInstance().gettext(msgid); }
