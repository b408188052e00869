/*
 * Path and argument rules for shortcuts: finding a program's path with or without the " (x86)"
 * part, forming a shortcut file's path, and the arguments that make a shortcut run a job by its
 * identifier.
 */
#include "Quorvel.ShortCutText.h"

#include "Format.h"
#include "GnuGetText.h"
#include "PathRules.h"
#include "Quorvel.Exceptions.h"
#include "TextConv.h"

std::wstring FixProgramFilesPath(const std::wstring& Path, const TFileExistsFunction& FileExists) {
  // A path that exists is returned as given. Otherwise only the first " (x86)" is removed, so
  // "C:\Program Files (x86)\A\a.exe" becomes "C:\Program Files\A\a.exe". The result is empty when
  // neither path exists.
  if (FileExists(Path)) return Path;
  const std::wstring suffix = L" (x86)";
  const size_t at = Path.find(suffix);
  if (at != std::wstring::npos) {
    const std::wstring shorter = std::wstring(Path).erase(at, suffix.size());
    if (FileExists(shorter)) return shorter;
  }
  return L"";
}

std::wstring ShortcutFilePath(const std::wstring& Folder, const std::wstring& FileName) {
  const std::wstring extension = L".lnk";
  // The file name must be longer than ".lnk" and end with it in any case, so "Job.LNK" passes and
  // ".lnk" alone does not.
  if (Folder.empty() || !IsFileNamePart(FileName) || FileName.size() <= extension.size() ||
      AsciiLower(FileName.substr(FileName.size() - extension.size())) != extension)
    return L"";
  return IncludeTrailingBackslash(Folder) + FileName;
}

std::wstring ExecArguments(const std::wstring& Identifier) {
  // Without quotes, backslashes or path separators the quoted form cannot be broken out of.
  if (Identifier.empty() || !IsFileNamePart(Identifier))
    throw EArgumentException(Format(Tr(L"The identifier \"%s\" cannot be used in a shortcut"), {Identifier}));
  // "Backup" gives /exec:Backup; "My Job" gives /exec:"My Job".
  if (Identifier.find(L' ') == std::wstring::npos) return L"/exec:" + Identifier;
  return L"/exec:\"" + Identifier + L"\"";
}
