/*
 * Reads and writes Windows shell links through the shell's link object, which is created anew for
 * each call inside a COM scope. Load copies the link's path, description, arguments, working
 * directory, show command and icon into a TShortCutDTO and passes both paths through
 * FixProgramFilesPath. SaveTo writes a link from such a record into a folder, and Save does the
 * same into the desktop folder. Strings come back from the shell through fixed MAX_PATH buffers.
 */
#include "Quorvel.ShortCut.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "FileIO.h"
#include "Format.h"
#include "GnuGetText.h"
#include "Quorvel.ShortCutText.h"
#include "Win32.h"

namespace {

// A failed HRESULT becomes an EOSError that carries the code, so the constructor fails instead of
// leaving a null interface.
void CheckHResult(HRESULT result, const std::wstring& context) {
  if (FAILED(result)) throw EOSError(static_cast<uint32_t>(result), context);
}

// The shell's link object with the two interfaces both directions need.
struct TShellLink {
  TShellLink() {
    CheckHResult(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, Link.PutVoid()),
                 L"ShellLink");
    CheckHResult(Link->QueryInterface(IID_IPersistFile, File.PutVoid()), L"ShellLink");
  }
  // Declared before the two pointers, so it is constructed before them and destroyed after they
  // release the object.
  TComScope Com;
  TComPtr<IShellLinkW> Link;
  TComPtr<IPersistFile> File;
};

constexpr int BufferLength = MAX_PATH;

// The text of a filled buffer up to its terminating zero, at most the buffer's length.
std::wstring BufferText(const wchar_t* buffer) { return std::wstring(buffer, ::wcsnlen(buffer, BufferLength)); }

}  // namespace

std::unique_ptr<TShortCutDTO> TShortCut::Load(const std::wstring& FileName) {
  if (!FileExists(FileName)) return nullptr;
  auto result = std::make_unique<TShortCutDTO>();
  TShellLink shellLink;
  if (FAILED(shellLink.File->Load(FileName.c_str(), STGM_READ | STGM_SHARE_DENY_NONE)))
    throw Exception(Format(Tr(L"Failed to load shortcut file: %s"), {FileName}));
  // FixProgramFilesPath uses this check to test the paths it tries.
  const TFileExistsFunction fileExists = [](const std::wstring& name) { return FileExists(name); };
  wchar_t buffer[BufferLength] = {};
  shellLink.Link->GetPath(buffer, BufferLength, nullptr, 0);
  result->Path = FixProgramFilesPath(BufferText(buffer), fileExists);
  // Cleared before each getter, so a getter that writes nothing gives an empty string rather than
  // the previous field.
  buffer[0] = 0;
  shellLink.Link->GetDescription(buffer, BufferLength);
  result->Description = BufferText(buffer);
  buffer[0] = 0;
  shellLink.Link->GetArguments(buffer, BufferLength);
  result->Arguments = BufferText(buffer);
  buffer[0] = 0;
  shellLink.Link->GetWorkingDirectory(buffer, BufferLength);
  result->WorkingDirectory = BufferText(buffer);
  int showCmd = 0;
  shellLink.Link->GetShowCmd(&showCmd);
  result->ShowCmd = showCmd;
  buffer[0] = 0;
  int iconIndex = 0;
  shellLink.Link->GetIconLocation(buffer, BufferLength, &iconIndex);
  result->IconIndex = iconIndex;
  const std::wstring iconFile = BufferText(buffer);
  // A link with no icon location takes the target's own icon: IconFile is then the path.
  result->IconFile = iconFile.empty() ? result->Path : FixProgramFilesPath(iconFile, fileExists);
  return result;
}

bool TShortCut::Save(const std::wstring& FileName, const TShortCutDTO& Data) {
  return SaveTo(GetDesktopDirectory(), FileName, Data);
}

bool TShortCut::SaveTo(const std::wstring& LinkFolder, const std::wstring& FileName, const TShortCutDTO& Data) {
  // A name that would leave the folder, or no known folder, stores nothing.
  const std::wstring linkFile = ShortcutFilePath(LinkFolder, FileName);
  if (linkFile.empty()) return false;
  TShellLink shellLink;
  shellLink.Link->SetPath(Data.Path.c_str());
  shellLink.Link->SetDescription(Format(Tr(L"Created by %s"), {Tr(L"Quorvel")}).c_str());
  shellLink.Link->SetArguments(Data.Arguments.c_str());
  shellLink.Link->SetWorkingDirectory(Data.WorkingDirectory.c_str());
  shellLink.Link->SetIconLocation(Data.IconFile.c_str(), Data.IconIndex);
  // Only S_OK counts as stored; TRUE makes the saved file the object's current file.
  return shellLink.File->Save(linkFile.c_str(), TRUE) == S_OK;
}

std::wstring TShortCut::GetDesktopDirectory() {
  wchar_t folder[MAX_PATH] = {};
  // A failure gives an empty folder, which SaveTo turns into false.
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, folder))) return L"";
  return BufferText(folder);
}
