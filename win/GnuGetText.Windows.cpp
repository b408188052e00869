/*
 * Finds the program's translation catalogues on Windows. LoadCatalogueNames lists the named RCDATA
 * resources of a module file, and TFileLocator maps each canonicalised path under its folder to
 * one of those resources. GetMoFile then serves a mapped path from the resource bytes, and any
 * other path by reading the real file whole. Until AnalyzeVirtualResources has run, FModule is
 * null and the map is empty, so no path counts as virtual. UseProgramCatalogues installs a maker
 * that builds such a locator for the running executable. TranslateComponent walks a window tree
 * and replaces each non-empty text that the translation changes.
 */
#include "GnuGetText.Windows.h"

#include <shlwapi.h>

#include "Application.h"
#include "Win32.h"

namespace {

// A real catalogue is a few dozen kilobytes; anything this large is not one.
constexpr LONGLONG MaximumCatalogueSize = 64 * 1024 * 1024;

// EnumResourceNamesW callback, where `names` carries the TStrings of LoadCatalogueNames. Returning
// FALSE stops the enumeration, so a failing push_back ends the listing early instead of letting an
// exception cross the system call.
BOOL CALLBACK CollectCatalogueName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) noexcept {
  // Resources with a numeric id are not catalogues.
  if (IS_INTRESOURCE(name)) return TRUE;
  try {
    if (IsCatalogueResourceName(name)) reinterpret_cast<TStrings*>(names)->push_back(name);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

// The size is taken once, so a file over MaximumCatalogueSize is rejected before anything is
// allocated. ReadFile may return fewer bytes than asked for, hence the loop. The DWORD cast cannot
// truncate, because the count is at most 64 MiB.
std::string ReadWholeFile(const std::wstring& path) {
  TUniqueKernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) RaiseLastOSError(path);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size)) RaiseLastOSError(path);
  if (size.QuadPart > MaximumCatalogueSize) throw EMoFileError::Invalid(path);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    if (!::ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr))
      RaiseLastOSError(path);
    if (read == 0) break;  // the file shrank while we read it
    done += read;
  }
  // Drops the trailing zeros left when the loop broke early.
  bytes.resize(done);
  return bytes;
}

std::wstring LocaleText(LCID locale, LCTYPE type) {
  wchar_t buffer[16] = {};
  // GetLocaleInfoW returns 0 on failure or when the text does not fit in 16 characters, and both
  // cases give an empty string.
  return ::GetLocaleInfoW(locale, type, buffer, 16) > 0 ? buffer : L"";
}

std::wstring WindowText(HWND window) {
  // The extra character is room for the terminator that GetWindowTextW writes. Resizing to its
  // returned count drops the terminator, and a failed call, which returns 0, gives an empty
  // string.
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

void TranslateWindowText(HWND window, const TTranslateFunction& translate) {
  const std::wstring text = WindowText(window);
  if (text.empty()) return;
  const std::wstring translated = translate(text);
  // Texts without a translation are left alone, with no SetWindowTextW call.
  if (translated != text) ::SetWindowTextW(window, translated.c_str());
}

}  // namespace

TStrings LoadCatalogueNames(const std::wstring& moduleFile) {
  TStrings names;
  // Loaded as a data file, so none of its code runs; the owner frees the module when this function
  // returns.
  const TUniqueModule module(::LoadLibraryExW(moduleFile.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  // A file without RCDATA resources makes the enumeration fail: it has no catalogues then.
  if (module) ::EnumResourceNamesW(module.Get(), RT_RCDATA, CollectCatalogueName, reinterpret_cast<LONG_PTR>(&names));
  return names;
}

TFileLocator::TFileLocator(std::wstring folder) : FFolder(std::move(folder)) {}

void TFileLocator::AnalyzeVirtualResources(HMODULE module) {
  FModule = module;
  FLanguageTable = BuildLanguageTable(LoadCatalogueNames(ModuleFileName(module)));
  for (const auto& entry : FLanguageTable) {
    wchar_t path[MAX_PATH] = {};
    // Example: folder "C:\P\" joined with a FileName under "locale\" gives the key;
    // PathCanonicalizeW resolves any "." or ".." parts. A joined path of MAX_PATH or more is
    // skipped, because PathCanonicalizeW writes into a MAX_PATH buffer.
    const std::wstring joined = FFolder + entry.FileName;
    if (joined.size() >= MAX_PATH || !::PathCanonicalizeW(path, joined.c_str())) continue;
    if (!::FindResourceW(module, entry.ResourceId.c_str(), RT_RCDATA)) continue;
    // The first registration of a path wins.
    FEmbeddedFiles.emplace(path, entry.ResourceId);
  }
}

bool TFileLocator::IsVirtualCatalogue(const std::wstring& CataloguePath) const {
  return FEmbeddedFiles.contains(CataloguePath);
}

std::optional<std::string> TFileLocator::OpenVirtualCatalogue(const std::wstring& CataloguePath) const {
  const auto found = FEmbeddedFiles.find(CataloguePath);
  if (found == FEmbeddedFiles.end()) return std::nullopt;
  HRSRC resource = ::FindResourceW(FModule, found->second.c_str(), RT_RCDATA);
  HGLOBAL loaded = resource ? ::LoadResource(FModule, resource) : nullptr;
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) return std::nullopt;
  // The resource memory belongs to the module and is copied out; SizeofResource gives its length
  // in bytes.
  return std::string(static_cast<const char*>(data), ::SizeofResource(FModule, resource));
}

bool TFileLocator::FileExists(const std::wstring& path) const {
  // A registered path counts even when no file exists on disk; otherwise only an existing
  // non-directory does.
  if (IsVirtualCatalogue(path)) return true;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::shared_ptr<const TMoFile> TFileLocator::GetMoFile(const std::wstring& path) const {
  if (IsVirtualCatalogue(path)) {
    const auto bytes = OpenVirtualCatalogue(path);
    // A registered resource that cannot be loaded is treated as a damaged catalogue; no real file
    // is tried instead.
    if (!bytes) throw EMoFileError::Invalid(path);
    return std::make_shared<const TMoFile>(*bytes, path);
  }
  return std::make_shared<const TMoFile>(ReadWholeFile(path), path);
}

void UseProgramCatalogues() {
  SetDefaultInstanceMaker([] {
    TFileLocator locator(ExecutableFolder());
    locator.AnalyzeVirtualResources(::GetModuleHandleW(nullptr));
    // Not translated: the catalogue is what failed.
    return TGnuGetText(locator, LanguageCode(EnvironmentVariable(L"LANG"), UserLanguage()),
                       [](const std::wstring& message) {
                         ::MessageBoxW(nullptr, message.c_str(), L"Error!", MB_OK | MB_ICONERROR | MB_TASKMODAL);
                       });
  });
}

std::wstring UserLanguage() {
  const LCID locale = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
  const std::wstring language = LocaleText(locale, LOCALE_SISO639LANGNAME);
  const std::wstring country = LocaleText(locale, LOCALE_SISO3166CTRYNAME);
  if (language.empty()) return L"";
  // Example: "de" and "DE" give "de_DE"; without a country only "de" is returned.
  return country.empty() ? language : language + L"_" + country;
}

std::wstring EnvironmentVariable(const std::wstring& name) {
  std::wstring value(64, L'\0');
  for (;;) {
    // When the buffer is too small, the call returns the size needed including the terminator; on
    // success it returns the length without it. Example: for a 100-character value, the first call
    // returns 101, the buffer grows to 101, and the second call returns 100, which is less than
    // 101. A result of 0 (unset) gives an empty string.
    const DWORD length = ::GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return L"";
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

void TranslateComponent(HWND window, const TTranslateFunction& translate) {
  TranslateWindowText(window, translate);
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM context) -> BOOL {
        // CallGuarded keeps one child's exception from crossing the system callback, so the other
        // children are still visited. `context` points at `translate`, which stays alive because
        // EnumChildWindows returns before TranslateComponent does.
        CallGuarded([&] { TranslateWindowText(child, *reinterpret_cast<const TTranslateFunction*>(context)); });
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&translate));
}
