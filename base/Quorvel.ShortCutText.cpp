/*
 * Holds the shortcut path and argument rules as pure string tests. Only FixProgramFilesPath
 * touches files, through the function it is given, and at most twice.
 */
#include "Quorvel.ShortCutText.h"

#include "Format.h"
#include "GnuGetText.h"
#include "PathRules.h"
#include "Quorvel.Exceptions.h"
#include "TextConv.h"

std::wstring FixProgramFilesPath(const std::wstring& Path, const TFileExistsFunction& FileExists) {
  if (FileExists(Path)) return Path;
  const std::wstring suffix = L" (x86)";
  const size_t at = Path.find(suffix);
  if (at != std::wstring::npos) {
    // Example: "C:\Program Files (x86)\App\a.exe" is tried again as "C:\Program Files\App\a.exe".
    const std::wstring shorter = std::wstring(Path).erase(at, suffix.size());
    if (FileExists(shorter)) return shorter;
  }
  return L"";
}

namespace {

bool HasLinkExtension(const std::wstring& name) {
  const std::wstring extension = L".lnk";
  // The name must be longer than ".lnk" itself, and its extension is compared in lower case.
  return name.size() > extension.size() && AsciiLower(name.substr(name.size() - extension.size())) == extension;
}

}  // namespace

std::wstring ShortcutFilePath(const std::wstring& Folder, const std::wstring& FileName) {
  if (Folder.empty() || !IsFileNamePart(FileName) || !HasLinkExtension(FileName)) return L"";
  return IncludeTrailingBackslash(Folder) + FileName;
}

bool IsShortcutFilePath(const std::wstring& Text) {
  // OR with 0x20 folds an ASCII capital to lower case, and the size test requires something after
  // "C:\".
  const bool drivePath =
      Text.size() > 3 && (Text[0] | 0x20) >= L'a' && (Text[0] | 0x20) <= L'z' && Text[1] == L':' && Text[2] == L'\\';
  const bool networkPath = Text.size() > 2 && Text.starts_with(L"\\\\");
  // Without a backslash, npos plus one wraps to zero, so the whole text is the name.
  const std::wstring name = Text.substr(Text.find_last_of(L'\\') + 1);
  return (drivePath || networkPath) && HasLinkExtension(name) && IsFileNamePart(name);
}

std::wstring ExecArguments(const std::wstring& Identifier) {
  // Without quotes, backslashes or path separators the quoted form cannot be broken out of.
  if (Identifier.empty() || !IsFileNamePart(Identifier))
    throw EArgumentException(Format(Tr(L"The identifier \"%s\" cannot be used in a shortcut"), {Identifier}));
  if (Identifier.find(L' ') == std::wstring::npos) return L"/exec:" + Identifier;
  return L"/exec:\"" + Identifier + L"\"";
}
