#pragma once
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "Quorvel.Exceptions.h"
#include "Win32.h"

// A test program built beside the unit tests (tests/tools).
inline std::wstring TestProgram(const std::wstring& name) { return ExecutableFolder() + name; }

// A fresh folder under %TEMP%, removed with its content when the test ends.
class TTempFolder {
public:
  TTempFolder() {
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // Test programs run in parallel: the folder is only ours when we are the one creating it.
    for (;;) {
      FPath = std::wstring(temp) + L"quorvel-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(++counter) + L"\\";
      if (::CreateDirectoryW(FPath.c_str(), nullptr)) break;
      if (::GetLastError() != ERROR_ALREADY_EXISTS) throw Exception(L"cannot create " + FPath);
    }
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }

  // With a trailing backslash.
  const std::wstring& Path() const { return FPath; }
  std::wstring File(const std::wstring& relative) const { return FPath + relative; }

  // Copies a test program to `relative` (sub folders are created) and returns the copy's path.
  std::wstring Copy(const std::wstring& program, const std::wstring& relative) const {
    const std::filesystem::path target(File(relative));
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(TestProgram(program), target, std::filesystem::copy_options::overwrite_existing);
    return target.wstring();
  }

  void Write(const std::wstring& relative, const std::string& bytes) const {
    std::ofstream(std::filesystem::path(File(relative)), std::ios::binary) << bytes;
  }

private:
  std::wstring FPath;
};
