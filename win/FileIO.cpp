/*
 * Reads whole files, and writes a file through a temporary file in the same folder that then takes
 * the target's place by a rename. The rename is retried for about half a second while another
 * program holds the target open. Each failing system call becomes an exception that names the file
 * and the failed step. The existence checks follow links and junctions, and ForceDirectories
 * relies on DirectoryExists.
 */
#include "FileIO.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "Format.h"
#include "GnuGetText.h"
#include "Win32.h"

namespace {

// Another program may hold the file for a moment (a virus scanner, the other program of the
// system reading it); a few short retries ride that out without waiting for long.
constexpr int ReplaceAttempts = 10;
// 10 attempts 50 ms apart: about half a second of waiting at most before the replacement gives up.
constexpr DWORD ReplaceRetryPauseMs = 50;
// WriteFile takes a DWORD count, so the content goes out in pieces of at most 1 MiB.
constexpr DWORD WriteBlockSize = 1024 * 1024;

std::optional<DWORD> TargetAttributes(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return attributes;
  // A symbolic link or junction: what counts is its target.
  TUniqueKernelHandle target(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  // Backup semantics let a directory be opened too, and the link is followed, so a link whose
  // target is missing yields nullopt.
  if (!target || !::GetFileInformationByHandle(target.Get(), &information)) return std::nullopt;
  return information.dwFileAttributes;
}

std::wstring FolderOf(const std::wstring& fileName) {
  const size_t separator = fileName.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring(L".") : fileName.substr(0, separator + 1);
}

enum class TFileStep { Open, Read, Write };

std::wstring FailedStepText(TFileStep step) {
  switch (step) {
    case TFileStep::Open: return Tr(L"The file \"%s\" could not be opened");
    case TFileStep::Read: return Tr(L"The file \"%s\" could not be read");
    case TFileStep::Write: break;
  }
  return Tr(L"The file \"%s\" could not be written");
}

// The error is read first: translating and formatting the message may change it.
[[noreturn]] void RaiseFileError(TFileStep step, const std::wstring& fileName) {
  const DWORD error = ::GetLastError();
  RaiseOSError(error, Format(FailedStepText(step), {fileName}));
}

void WriteAll(HANDLE file, std::string_view content, const std::wstring& fileName) {
  while (!content.empty()) {
    const DWORD block = static_cast<DWORD>(std::min<size_t>(content.size(), WriteBlockSize));
    DWORD written = 0;
    // A zero-byte write counts as failure too, so the loop cannot run on without making progress.
    if (!::WriteFile(file, content.data(), block, &written, nullptr) || written == 0)
      RaiseFileError(TFileStep::Write, fileName);
    content.remove_prefix(written);
  }
  // The data is flushed before the rename, so the file's name never points at content that is not
  // yet on disk.
  if (!::FlushFileBuffers(file)) RaiseFileError(TFileStep::Write, fileName);
}

// Windows refuses to replace a file that another program has open, even for reading, with
// one of these codes; read-only files are refused before the retries start.
bool IsPassingLock(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

bool IsReadOnly(const std::wstring& fileName) {
  const DWORD attributes = ::GetFileAttributesW(fileName.c_str());
  // A missing file is not read-only, so the replace loop also creates a file that does not exist
  // yet.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

}  // namespace

std::string ReadFileContent(const std::wstring& fileName) {
  TUniqueKernelHandle file(::CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) RaiseFileError(TFileStep::Open, fileName);
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.Get(), &size)) RaiseFileError(TFileStep::Read, fileName);
  // The size is checked before the buffer is allocated, so a large file is refused without
  // reserving memory for it.
  if (static_cast<uint64_t>(size.QuadPart) > MaxReadFileSize)
    throw Exception(Format(Tr(L"The file \"%s\" is too large to be read"), {fileName}));
  std::string content(static_cast<size_t>(size.QuadPart), '\0');
  size_t filled = 0;
  while (filled < content.size()) {
    DWORD read = 0;
    if (!::ReadFile(file.Get(), content.data() + filled, static_cast<DWORD>(content.size() - filled), &read, nullptr))
      RaiseFileError(TFileStep::Read, fileName);
    // A file that shrank after its size was read ends the loop early, and the resize drops the
    // unread tail.
    if (read == 0) break;
    filled += read;
  }
  content.resize(filled);
  return content;
}

void WriteFileReplacing(const std::wstring& fileName, std::string_view content) {
  const std::wstring folder = FolderOf(fileName);
  wchar_t temporary[MAX_PATH];
  // With 0 as the unique number, the call creates an empty file under a new name, so the open
  // below uses TRUNCATE_EXISTING.
  if (!::GetTempFileNameW(folder.c_str(), L"qvl", 0, temporary)) RaiseFileError(TFileStep::Write, fileName);
  try {
    // The handle is closed at the end of this block, before the move below renames the file.
    TUniqueKernelHandle file(
        ::CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseFileError(TFileStep::Write, fileName);
    WriteAll(file.Get(), content, fileName);
  } catch (...) {
    ::DeleteFileW(temporary);
    throw;
  }
  // Reported when no attempt runs because the target is read-only.
  DWORD error = ERROR_ACCESS_DENIED;
  // Read-only is checked on every attempt; a lock error sleeps and tries again, and any other
  // error stops the loop at once.
  for (int attempt = 0; attempt < ReplaceAttempts && !IsReadOnly(fileName); ++attempt) {
    if (::MoveFileExW(temporary, fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    error = ::GetLastError();
    if (!IsPassingLock(error)) break;
    ::Sleep(ReplaceRetryPauseMs);
  }
  ::DeleteFileW(temporary);
  throw EFileReplaceError(
      Format(Tr(L"The file \"%s\" could not be replaced"), {fileName}) + L": " + SystemErrorMessage(error), error);
}

bool FileExists(const std::wstring& fileName) {
  const auto attributes = TargetAttributes(fileName);
  return attributes && !(*attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path) {
  const auto attributes = TargetAttributes(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const std::wstring& path) {
  std::wstring current = path;
  while (!current.empty() && (current.back() == L'\\' || current.back() == L'/')) current.pop_back();
  // Walk up to the first folder that exists, then create the missing ones downwards.
  std::vector<std::wstring> missing;
  while (!current.empty() && !DirectoryExists(current)) {
    missing.push_back(current);
    const size_t separator = current.find_last_of(L"\\/");
    if (separator == std::wstring::npos) break;
    current.resize(separator);
  }
  // The results are not checked; only the final DirectoryExists decides, so a folder made
  // meanwhile by someone else still counts.
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) ::CreateDirectoryW(folder->c_str(), nullptr);
  return DirectoryExists(path);
}
