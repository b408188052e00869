/*
 * Implements the two services. The error handler builds Win32 error text and shows message boxes
 * itself. The utility sends its error display and message boxes to the error handler it was given,
 * and wraps process launch, signature checks, shell deletion, path handling and text helpers.
 * Apart from that handler, TUtility keeps no state. Each other method works only from its
 * arguments and the system, often by passing straight to a helper function.
 */
#include "Quorvel.UtilityFunctions.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <softpub.h>
#include <wintrust.h>

#include "GnuGetText.h"
#include "Quorvel.TextRules.h"
#include "Win32.h"

// The dialog text comes from the translated template, the code, the system's message for that code
// and the caller's extra information; FileName only feeds the system message.
void TErrorHandler::DisplayWin32Error(uint32_t ErrorCode, const std::wstring& Information,
                                      const std::wstring& FileName) {
  const std::wstring text =
      Win32ErrorDialogText(Tr(Win32ErrorTemplate), ErrorCode, SystemErrorMessage(ErrorCode, FileName), Information);
  // No owner: the dialog is centred on the screen; task-modal so the program's windows wait.
  ::MessageBoxW(nullptr, text.c_str(), ErrorDialogCaption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// Passes straight to MessageBoxW, so the result is the id of the button pressed, or 0 when the box
// could not be shown.
int TErrorHandler::MessageBoxS(HWND hWnd, const std::wstring& lpText, const std::wstring& lpCaption, UINT uType) {
  return ::MessageBoxW(hWnd, lpText.c_str(), lpCaption.c_str(), uType);
}

// The handler is checked here because DisplayWin32Error and MessageBoxS use it without testing it
// again.
TUtility::TUtility(std::shared_ptr<IErrorHandler> ErrorHandler) : FErrorHandler(std::move(ErrorHandler)) {
  CheckNotNull(FErrorHandler, L"ErrorHandler");
}

std::wstring TUtility::GetWin32ErrorString(uint32_t ErrorCode) { return SystemErrorMessage(ErrorCode); }

void TUtility::DisplayWin32Error(uint32_t ErrorCode, const std::wstring& Information) {
  // The utility's error display has no file name to offer, so the system message is asked for with
  // empty text.
  FErrorHandler->DisplayWin32Error(ErrorCode, Information, L"");
}

void TUtility::LaunchEditor(const std::wstring& EditorExe, const std::wstring& DestPath,
                            const std::wstring& Parameter) {
  // Only the program name is quoted; Parameter goes in as the caller wrote it. For example,
  // EditorExe C:\Tools\ed.exe with Parameter a.txt gives "C:\Tools\ed.exe" a.txt. CreateProcessW
  // may write into this buffer, hence a mutable string.
  std::wstring commandLine = L"\"" + EditorExe + L"\" " + Parameter;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Handles are inherited. An empty DestPath starts the editor in this process's current
  // directory.
  if (!::CreateProcessW(EditorExe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        DestPath.empty() ? nullptr : DestPath.c_str(), &startup, &process)) {
    const DWORD error = ::GetLastError();  // before the text argument is made
    DisplayWin32Error(error, L"");
    return;
  }
  // Both handles are closed on return; the editor runs on and is never waited for.
  const TUniqueKernelHandle thread(process.hThread);
  const TUniqueKernelHandle started(process.hProcess);
}

std::wstring TUtility::RemoveCRFromEndOfString(const std::wstring& AString) { return RemoveTrailingCR(AString); }

std::wstring TUtility::TStringsToString(const TStrings& AStringList) { return JoinLinesWithCR(AStringList); }

void TUtility::StringToTStrings(const std::wstring& AString, TStrings& AStringList) {
  AStringList = SplitLinesAtCR(AString);
}

std::wstring TUtility::GetNowString() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  // Local time, not UTC; the text's layout is NowStringOf's.
  return NowStringOf({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond});
}

std::wstring TUtility::GetComspec() {
  const std::wstring folder = SystemFolder();
  // Only the folder is tested. On success the result is that folder with \cmd.exe appended, for
  // example C:\Windows\System32\cmd.exe.
  if (folder.empty())
    throw Exception(Tr(L"The command line interpreter \"cmd.exe\" was not found in the Windows system directory"));
  return folder + L"\\cmd.exe";
}

int TUtility::MessageBoxS(HWND hWnd, const std::wstring& lpText, const std::wstring& lpCaption, UINT uType) {
  return FErrorHandler->MessageBoxS(hWnd, lpText, lpCaption, uType);
}

// Runs the generic verify policy with no user interface and no revocation checks, then a second
// call with the close action to release the state data the first call kept. Only the first call's
// result counts, and only 0 means trusted.
bool TUtility::IsTrustedExecutableImage(const std::wstring& FileName) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = FileName.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_SAFER_FLAG;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG result = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  ::WinVerifyTrust(nullptr, &action, &data);
  return result == 0;
}

bool TUtility::CheckPasswordComplexity(const std::wstring& Password) { return IsComplexPassword(Password); }

unsigned ShellDeleteFlags(bool Silent, bool Confirmation, bool Undo) {
  // Example: Silent true, Confirmation false, Undo true gives FOF_ALLOWUNDO | FOF_NOCONFIRMATION |
  // FOF_SILENT.
  return (Undo ? FOF_ALLOWUNDO : 0u) | (Confirmation ? 0u : FOF_NOCONFIRMATION) | (Silent ? FOF_SILENT : 0u);
}

bool TUtility::ShellDeleteFile(HANDLE FormHandle, const std::wstring& FileName, bool Silent, bool Confirmation,
                               bool Undo) {
  std::wstring source = FileName;
  source.push_back(L'\0');  // the list's terminating second NUL
  SHFILEOPSTRUCTW operation{};
  operation.hwnd = static_cast<HWND>(FormHandle);
  operation.wFunc = FO_DELETE;
  // pFrom must be a list that ends in two NULs; c_str supplies the second one after the pushed
  // one.
  operation.pFrom = source.c_str();
  operation.fFlags = static_cast<FILEOP_FLAGS>(ShellDeleteFlags(Silent, Confirmation, Undo));
  // SHFileOperationW returns 0 on success; any other value counts as failure.
  return ::SHFileOperationW(&operation) == 0;
}

// BasePath is taken as a directory and AbsPath as a file. For example, C:\a\b\c.txt against C:\a
// gives .\b\c.txt. When no relative path exists, such as across drives, the zeroed buffer makes
// the result empty.
std::wstring TUtility::AbsToRel(const std::wstring& AbsPath, const std::wstring& BasePath) {
  wchar_t buffer[MAX_PATH] = {};
  ::PathRelativePathToW(buffer, BasePath.c_str(), FILE_ATTRIBUTE_DIRECTORY, AbsPath.c_str(), 0);
  return buffer;
}

std::wstring TUtility::RelToAbs(const std::wstring& RelPath, const std::wstring& BasePath) {
  std::wstring joined = BasePath;
  if (joined.empty() || joined.back() != L'\\') joined += L'\\';
  joined += RelPath;
  return Canonicalize(joined);
}

std::wstring TUtility::Canonicalize(const std::wstring& FileName) {
  wchar_t buffer[MAX_PATH] = {};
  // A name of MAX_PATH characters or more is not passed to the call. That case and a failed call
  // both return empty text, because the buffer starts zeroed.
  if (FileName.size() < MAX_PATH) ::PathCanonicalizeW(buffer, FileName.c_str());
  return buffer;
}

std::wstring TUtility::Expand(const std::wstring& AString) { return ExpandEnvironment(AString); }
