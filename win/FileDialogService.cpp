/*
 * Runs the system's open-file dialog and folder chooser, and keeps each confirmed path in FResult
 * for GetResult. The folder chooser passes a TDirectoryChoice to BrowseCallback through the
 * dialog's lParam. The callback sets the first selection, follows later selections, and offers to
 * create a typed name the dialog cannot find. A folder created this way wins over whatever item
 * the dialog returns.
 */
#include "FileDialogService.h"

#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <vector>

#include "Application.h"
#include "FileDialogText.h"
#include "FileIO.h"
#include "GnuGetText.h"
#include "Quorvel.TextRules.h"
#include "Win32.h"

namespace {

// An empty string becomes nullptr, so the dialog uses its own default for that field rather than
// an empty text.
const wchar_t* TextOrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

// What the directory chooser's callback sees and decides while the dialog runs.
struct TDirectoryChoice {
  std::wstring InitialDir;
  // Starts as InitialDir and follows each selection change; it is empty when the selected item has
  // no file-system path.
  std::wstring Selected;
  // Set once a typed directory exists or has been made; if it is not empty, SelectDirectory
  // reports it whatever the dialog returns.
  std::wstring Created;
};

// A typed name that names no directory is created after the user agreed, as the dialog is
// confirmed; the dialog stays open when the user declines or the creation fails.
bool CreateTypedDirectory(HWND dialog, TDirectoryChoice& choice, const std::wstring& typed) {
  const std::wstring target = TypedDirectory(typed, choice.Selected);
  // A typed name that already names a directory is accepted without asking.
  if (DirectoryExists(target)) {
    choice.Created = target;
    return true;
  }
  if (::MessageBoxW(dialog, Tr(L"The specified directory does not exist. Create it?").c_str(), Tr(L"Confirm").c_str(),
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  if (!ForceDirectories(target)) {
    ::MessageBoxW(dialog, Tr(L"The directory could not be created.").c_str(), ErrorDialogCaption, MB_ICONERROR);
    return false;
  }
  choice.Created = target;
  return true;
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
  int result = 0;
  CallGuarded([&] {
    // data is the address of SelectDirectory's local TDirectoryChoice, which lives until the modal
    // dialog has returned.
    auto& choice = *reinterpret_cast<TDirectoryChoice*>(data);
    switch (message) {
      case BFFM_INITIALIZED:
        if (!choice.InitialDir.empty())
          ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(choice.InitialDir.c_str()));
        break;
      case BFFM_SELCHANGED: {
        wchar_t path[MAX_PATH];
        choice.Selected = ::SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path) ? path : L"";
        break;
      }
      case BFFM_VALIDATEFAILEDW:
        // Returning 0 lets the dialog close on the created folder; 1 keeps it open so the user can
        // type again.
        result = CreateTypedDirectory(dialog, choice, reinterpret_cast<const wchar_t*>(lParam)) ? 0 : 1;
        break;
    }
  });
  return result;
}

}  // namespace

uint32_t OpenFileNameFlags(const TOpenOptions& Options) {
  uint32_t flags = OFN_EXPLORER;
  if (Options.count(TOpenOption::ofNoChangeDir)) flags |= OFN_NOCHANGEDIR;
  if (Options.count(TOpenOption::ofFileMustExist)) flags |= OFN_FILEMUSTEXIST;
  if (Options.count(TOpenOption::ofNoTestFileCreate)) flags |= OFN_NOTESTFILECREATE;
  if (Options.count(TOpenOption::ofEnableSizing)) flags |= OFN_ENABLESIZING;
  return flags;
}

bool TFileDialogService::SelectFile(const std::wstring& Filter, const std::wstring& Title,
                                    const std::wstring& InitialDir, const TOpenOptions& Options) {
  const std::wstring filter = DialogFilterText(Filter);
  // Zero-filled, so the dialog opens with no file name; it has room for 32767 characters and the
  // terminator.
  std::vector<wchar_t> fileName(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = ::GetActiveWindow();
  dialog.lpstrFilter = TextOrNull(filter);
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = fileName.data();
  dialog.nMaxFile = static_cast<DWORD>(fileName.size());
  dialog.lpstrTitle = TextOrNull(Title);
  dialog.lpstrInitialDir = TextOrNull(InitialDir);
  dialog.Flags = OpenFileNameFlags(Options);
  if (!::GetOpenFileNameW(&dialog)) return false;
  // Without a multi-select flag the buffer holds one path, read up to its first null.
  FResult = fileName.data();
  return true;
}

bool TFileDialogService::SelectDirectory(const std::wstring&, const std::wstring& InitialDir) {
  TDirectoryChoice choice{InitialDir, InitialDir, L""};
  BROWSEINFOW browse{};
  browse.hwndOwner = ::GetActiveWindow();
  // BIF_VALIDATE with BIF_EDITBOX makes the dialog send BFFM_VALIDATEFAILEDW for a typed name it
  // cannot find.
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_VALIDATE;
  browse.lpfn = BrowseCallback;
  browse.lParam = reinterpret_cast<LPARAM>(&choice);
  const TUniqueCoTaskMemory<ITEMIDLIST> chosen(::SHBrowseForFolderW(&browse));
  // A directory typed and created closes the dialog as a confirmation.
  if (!choice.Created.empty()) {
    FResult = choice.Created;
    return true;
  }
  wchar_t path[MAX_PATH];
  // chosen is null when the dialog was cancelled or dismissed without a chosen item.
  if (!chosen || !::SHGetPathFromIDListW(chosen.Get(), path)) return false;
  FResult = path;
  return true;
}

std::shared_ptr<IFileDialogService> CreateFileDialogService() { return std::make_shared<TFileDialogService>(); }
