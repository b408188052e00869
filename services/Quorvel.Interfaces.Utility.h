#pragma once
// Message boxes, the Windows error dialog and the small helpers every service uses.
#include <windows.h>

#include <cstdint>
#include <string>

#include "Quorvel.Exceptions.h"

class IErrorHandler {
public:
  virtual ~IErrorHandler() = default;
  // Both run a message loop: the dialog's, until it is closed. `FileName` is the file the code
  // concerns ("Bad EXE format for %1"), or empty.
  virtual void DisplayWin32Error(uint32_t ErrorCode, const std::wstring& Information, const std::wstring& FileName) = 0;
  virtual int MessageBoxS(HWND hWnd, const std::wstring& lpText, const std::wstring& lpCaption, UINT uType) = 0;
};

class IUtility {
public:
  virtual ~IUtility() = default;
  virtual std::wstring GetWin32ErrorString(uint32_t ErrorCode) = 0;
  // Runs a message loop, as MessageBoxS does: the dialog's, until it is closed.
  virtual void DisplayWin32Error(uint32_t ErrorCode, const std::wstring& Information) = 0;
  virtual void LaunchEditor(const std::wstring& EditorExe, const std::wstring& DestPath,
                            const std::wstring& Parameter) = 0;
  virtual std::wstring RemoveCRFromEndOfString(const std::wstring& AString) = 0;
  virtual std::wstring TStringsToString(const TStrings& AStringList) = 0;
  virtual void StringToTStrings(const std::wstring& AString, TStrings& AStringList) = 0;
  virtual std::wstring GetNowString() = 0;
  virtual std::wstring GetComspec() = 0;
  virtual int MessageBoxS(HWND hWnd, const std::wstring& lpText, const std::wstring& lpCaption, UINT uType) = 0;
  virtual bool IsTrustedExecutableImage(const std::wstring& FileName) = 0;
  virtual bool CheckPasswordComplexity(const std::wstring& Password) = 0;
  virtual bool ShellDeleteFile(HANDLE FormHandle, const std::wstring& FileName, bool Silent, bool Confirmation,
                               bool Undo) = 0;
  virtual std::wstring AbsToRel(const std::wstring& AbsPath, const std::wstring& BasePath) = 0;
  virtual std::wstring RelToAbs(const std::wstring& RelPath, const std::wstring& BasePath) = 0;
  virtual std::wstring Canonicalize(const std::wstring& FileName) = 0;
  virtual std::wstring Expand(const std::wstring& AString) = 0;
};
