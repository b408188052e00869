/*
 * Gives each test its own folder under the temporary path, plus helpers that write a file, read up
 * to 1 MiB back, and list a folder's names. The folder name combines the process id and a
 * per-process counter, so two instances in one process get distinct folders. The destructor resets
 * attributes before deleting so that the removal can proceed.
 */
#pragma once
// A fresh folder under %TEMP% for one test, removed with everything in it afterwards.
#include <windows.h>

#include <filesystem>
#include <string>

#include "TextConv.h"
#include "Win32.h"

class TTestFolder {
public:
  TTestFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // Shared by every instance in the process; together with the process id it makes each folder
    // name distinct within one run.
    static int counter = 0;
    FPath = std::wstring(temp) + L"quorvel-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter) + L"\\";
    // Clears leftovers from an earlier run that happened to get the same process id and counter.
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TTestFolder() {
    std::error_code ignored;
    // Windows refuses to delete read-only files, so every entry is set back to normal attributes
    // before remove_all.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FPath, ignored))
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(FPath, ignored);
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  // The folder, ending in a backslash.
  const std::wstring& Path() const { return FPath; }
  // No separator is added, since FPath already ends in a backslash.
  std::wstring operator/(const std::wstring& name) const { return FPath + name; }

private:
  std::wstring FPath;
};

inline void WriteBytes(const std::wstring& fileName, const std::string& bytes) {
  // CREATE_ALWAYS truncates an existing file, so the file ends up holding exactly these bytes.
  const TUniqueKernelHandle file(::CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

inline std::string ReadBytes(const std::wstring& fileName) {
  const TUniqueKernelHandle file(
      ::CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // A missing file gives a marker text, so a comparison fails visibly instead of throwing.
  if (!file) return "<missing>";
  // A single read of at most 1 MiB; longer files come back cut to that size.
  std::string bytes(1 << 20, '\0');
  DWORD read = 0;
  ::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  bytes.resize(read);
  return bytes;
}

// The names in the folder, sorted.
inline std::vector<std::wstring> FolderEntries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().wstring());
  // directory_iterator gives no defined order, so sorting makes comparisons repeatable; the
  // comparison is by character value and is case-sensitive.
  std::sort(names.begin(), names.end());
  return names;
}
