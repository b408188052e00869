/*
 * Creates, writes and removes the temporary batch file of a script run. The constructor finds the
 * user's temporary folder in its long form and lets the system reserve a unique name there. It
 * then creates the batch file as that name plus ".cmd" with CREATE_NEW, taking a fresh reservation
 * while the name is taken. The reservation that worked stays on disk beside the batch file until
 * the destructor removes both. Reservations that failed are deleted before the constructor returns
 * or raises.
 */
#include "Quorvel.BatchFile.h"

#include <windows.h>

#include <vector>

#include "Format.h"
#include "GnuGetText.h"
#include "Win32.h"

namespace {

std::wstring TemporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  // When the path does not fit, GetTempPathW returns the size it needs, which is larger than the
  // buffer; that case is raised as ERROR_BUFFER_OVERFLOW.
  if (length == 0 || length > MAX_PATH) {
    const DWORD error = length == 0 ? ::GetLastError() : ERROR_BUFFER_OVERFLOW;
    RaiseOSError(error, Tr(L"The temporary folder is not known"));
  }
  std::wstring longForm(MAX_PATH, L'\0');
  DWORD longLength = ::GetLongPathNameW(folder, longForm.data(), static_cast<DWORD>(longForm.size()));
  if (longLength >= longForm.size()) {
    longForm.resize(longLength);
    longLength = ::GetLongPathNameW(folder, longForm.data(), static_cast<DWORD>(longForm.size()));
  }
  // When the long form cannot be had, the folder is used as the system gave it.
  if (longLength == 0 || longLength >= longForm.size()) return folder;
  longForm.resize(longLength);
  return longForm;
}

// The file's name is the system's choice: the folder is what the user can look at.
[[noreturn]] void RaiseCreationError(DWORD error, const std::wstring& folder) {
  RaiseOSError(error, Format(Tr(L"The script's batch file could not be created in the folder \"%s\""), {folder}));
}

std::wstring ReserveTemporaryName(const std::wstring& folder) {
  wchar_t name[MAX_PATH];
  if (::GetTempFileNameW(folder.c_str(), L"tmp", 0, name) == 0) RaiseCreationError(::GetLastError(), folder);
  return name;
}

// A left-over batch file of an earlier reservation may carry the name; its reservation is
// then kept until another name has been found, so the system does not offer it again.
constexpr int MaxNameAttempts = 16;

}  // namespace

TTemporaryBatchFile::TTemporaryBatchFile(const std::string& content) {
  const std::wstring folder = TemporaryFolder();
  std::vector<std::wstring> taken;
  TUniqueKernelHandle file;
  DWORD error = ERROR_FILE_EXISTS;
  // Each name that failed stays reserved in `taken` until the loop ends, so the next reservation
  // differs. An error other than an existing file stops the search at once.
  for (int attempt = 0; attempt < MaxNameAttempts && !file; ++attempt) {
    try {
      FReservedName = ReserveTemporaryName(folder);
    } catch (...) {
      for (const std::wstring& name : taken) ::DeleteFileW(name.c_str());
      throw;
    }
    FFileName = FReservedName + L".cmd";
    file.Reset(::CreateFileW(FFileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      error = ::GetLastError();
      taken.push_back(FReservedName);
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
  }
  for (const std::wstring& name : taken) ::DeleteFileW(name.c_str());
  if (!file) RaiseCreationError(error, folder);
  DWORD written = 0;
  const bool complete =
      ::WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
      written == content.size();
  error = ::GetLastError();
  // The handle is closed before any deletion: it was opened without sharing, so deleting the file
  // while it is open would fail.
  file.Reset();
  if (!complete) {
    ::DeleteFileW(FFileName.c_str());
    ::DeleteFileW(FReservedName.c_str());
    RaiseOSError(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error,
                 Format(Tr(L"The file \"%s\" could not be written"), {FFileName}));
  }
}

TTemporaryBatchFile::~TTemporaryBatchFile() {
  if (FKept) return;
  ::DeleteFileW(FFileName.c_str());
  ::DeleteFileW(FReservedName.c_str());
}
