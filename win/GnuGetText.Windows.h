#pragma once
// The Windows side of the translation: catalogues embedded as RCDATA resources appear as
// files at the paths where the translation looks for them (under the program's folder,
// locale\<language>\LC_MESSAGES\<domain>.mo) and win over a real file of the same path;
// without such a resource the real file is read.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GnuGetText.h"
#include "LanguageTable.h"
#include "MoFile.h"

// The string names of the module file's RCDATA resources that start with IDR_TRANS_, in
// enumeration order. The file is loaded as data only, never run.
TStrings LoadCatalogueNames(const std::wstring& moduleFile);

class TFileLocator : public ICatalogueFiles {
public:
  // `folder`: the program's folder, with its trailing backslash.
  explicit TFileLocator(std::wstring folder);

  const std::wstring& Folder() const override { return FFolder; }
  const std::vector<GLanguageTableEntry>& LanguageTable() const { return FLanguageTable; }

  // Registers every catalogue resource of `module` under folder + its FileName; an entry whose
  // resource cannot be found, or whose path is already registered, is skipped.
  void AnalyzeVirtualResources(HMODULE module);

  bool IsVirtualCatalogue(const std::wstring& CataloguePath) const;
  // The bytes of the registered catalogue at `CataloguePath`, or none.
  std::optional<std::string> OpenVirtualCatalogue(const std::wstring& CataloguePath) const;

  // A registered catalogue, or else a real file.
  bool FileExists(const std::wstring& path) const override;
  // Raises EMoFileError for a damaged catalogue, EOSError for an unreadable file.
  std::shared_ptr<const TMoFile> GetMoFile(const std::wstring& path) const override;

private:
  std::wstring FFolder;
  HMODULE FModule = nullptr;
  std::vector<GLanguageTableEntry> FLanguageTable;
  std::map<std::wstring, std::wstring> FEmbeddedFiles;  // path -> resource name
};

// Makes Tr use the program's own catalogues (resources of the running program, or files under
// its folder) in the language of LANG or the user's Windows language; a catalogue that cannot
// be read is shown in a message box. Called first thing in the program, before any Tr.
void UseProgramCatalogues();

// The user's Windows language as "de_DE"; empty when Windows cannot tell.
std::wstring UserLanguage();

// The value of an environment variable of the process; empty when it is not set.
std::wstring EnvironmentVariable(const std::wstring& name);

using TTranslateFunction = std::function<std::wstring(const std::wstring&)>;

// Runs `translate` over the text of a window and of all its child windows; meant to be called
// once, when the window and its controls have been created.
void TranslateComponent(HWND window, const TTranslateFunction& translate);
