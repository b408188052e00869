/*
 * Declares the two services. TErrorHandler shows errors and message boxes directly. TUtility takes
 * an IErrorHandler and routes its own error display and message boxes through it, so a test can
 * hand it a handler that shows nothing. ShellDeleteFlags stands alone so that its flag mapping can
 * be checked without deleting a file.
 */
#pragma once
// The error-handler and utility services that nearly every part of both programs receives.
#include <memory>

#include "Quorvel.Interfaces.Utility.h"

class TErrorHandler : public IErrorHandler {
public:
  void DisplayWin32Error(uint32_t ErrorCode, const std::wstring& Information, const std::wstring& FileName) override;
  int MessageBoxS(HWND hWnd, const std::wstring& lpText, const std::wstring& lpCaption, UINT uType) override;
};

class TUtility : public IUtility {
public:
  explicit TUtility(std::shared_ptr<IErrorHandler> ErrorHandler);

  std::wstring GetWin32ErrorString(uint32_t ErrorCode) override;
  void DisplayWin32Error(uint32_t ErrorCode, const std::wstring& Information) override;
  void LaunchEditor(const std::wstring& EditorExe, const std::wstring& DestPath,
                    const std::wstring& Parameter) override;
  std::wstring RemoveCRFromEndOfString(const std::wstring& AString) override;
  std::wstring TStringsToString(const TStrings& AStringList) override;
  void StringToTStrings(const std::wstring& AString, TStrings& AStringList) override;
  std::wstring GetNowString() override;
  std::wstring GetComspec() override;
  int MessageBoxS(HWND hWnd, const std::wstring& lpText, const std::wstring& lpCaption, UINT uType) override;
  bool IsTrustedExecutableImage(const std::wstring& FileName) override;
  bool CheckPasswordComplexity(const std::wstring& Password) override;
  bool ShellDeleteFile(HANDLE FormHandle, const std::wstring& FileName, bool Silent, bool Confirmation,
                       bool Undo) override;
  std::wstring AbsToRel(const std::wstring& AbsPath, const std::wstring& BasePath) override;
  std::wstring RelToAbs(const std::wstring& RelPath, const std::wstring& BasePath) override;
  std::wstring Canonicalize(const std::wstring& FileName) override;
  std::wstring Expand(const std::wstring& AString) override;

private:
  // Set only by the constructor and checked there. The utility shares it with whoever created it.
  std::shared_ptr<IErrorHandler> FErrorHandler;
};

// The flags ShellDeleteFile hands to SHFileOperationW.
unsigned ShellDeleteFlags(bool Silent, bool Confirmation, bool Undo);
