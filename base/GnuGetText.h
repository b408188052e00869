#pragma once
// The translation function: every user-visible text passes through Tr, with the English
// source text as the message id of the "default" domain.
#include <functional>
#include <memory>
#include <string>

class TMoFile;

std::wstring Tr(const std::wstring& msgid);

// Where the catalogues are: a folder and the files in it (on Windows, also catalogues that
// the program carries as resources).
class ICatalogueFiles {
public:
  virtual ~ICatalogueFiles() = default;
  // With its trailing path separator.
  virtual const std::wstring& Folder() const = 0;
  virtual bool FileExists(const std::wstring& path) const = 0;
  // Raises EMoFileError for a damaged catalogue, an Exception for an unreadable file.
  virtual std::shared_ptr<const TMoFile> GetMoFile(const std::wstring& path) const = 0;
};

// One text domain in one language: the catalogue of the first language of the code (full
// code, then its first two letters) whose file exists for the locator; English source texts
// when there is none. A catalogue that cannot be read is reported once through
// `reportError` and leaves the texts English, so a broken catalogue never stops the program.
class TGnuGetText {
public:
  // The English source texts.
  TGnuGetText() = default;
  TGnuGetText(const ICatalogueFiles& locator, const std::wstring& languageCode,
              const std::function<void(const std::wstring&)>& reportError);

  std::wstring gettext(const std::wstring& msgid) const;
  // The language whose catalogue is in use; empty for the English source texts.
  const std::wstring& Language() const { return FLanguage; }

private:
  std::shared_ptr<const TMoFile> FCatalogue;
  std::wstring FLanguage;
};

// The translation Tr uses, made on first use by the maker set before; the English source
// texts when none was set. The programs set theirs first thing (UseProgramCatalogues), since
// a translation made once stays for the life of the process.
const TGnuGetText& DefaultInstance();
void SetDefaultInstanceMaker(std::function<TGnuGetText()> maker);
