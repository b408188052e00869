#pragma once
// Thin owners of Windows handles and the error type that carries a Windows error code.
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

#include "Quorvel.Exceptions.h"

// The system's message-table text for an error code, as FormatMessageW gives it (untrimmed).
std::wstring SystemErrorMessage(uint32_t code);

class EOSError : public Exception {
public:
  EOSError(uint32_t code, const std::wstring& context);
  uint32_t ErrorCode() const noexcept { return FErrorCode; }

private:
  uint32_t FErrorCode;
};

[[noreturn]] void RaiseLastOSError(const std::wstring& context);

template <class THandle, class TCloser, THandle Invalid>
class TUniqueHandle {
public:
  TUniqueHandle() = default;
  explicit TUniqueHandle(THandle handle) : FHandle(handle) {}
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  TUniqueHandle(TUniqueHandle&& other) noexcept : FHandle(std::exchange(other.FHandle, Invalid)) {}
  TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.FHandle, Invalid));
    return *this;
  }
  ~TUniqueHandle() { Reset(); }

  THandle Get() const noexcept { return FHandle; }
  explicit operator bool() const noexcept {
    // Some kinds of handle have a second "no handle" value of their own.
    if constexpr (requires(THandle h) { TCloser::IsHandle(h); })
      return TCloser::IsHandle(FHandle);
    else
      return FHandle != Invalid && FHandle != THandle();
  }
  THandle Release() noexcept { return std::exchange(FHandle, Invalid); }
  void Reset(THandle handle = Invalid) noexcept {
    if (*this) TCloser()(FHandle);
    FHandle = handle;
  }

private:
  THandle FHandle = Invalid;
};

inline bool IsValidHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

struct TKernelHandleCloser {
  void operator()(HANDLE h) const noexcept { ::CloseHandle(h); }
  // CreateFileW and CreateToolhelp32Snapshot fail with INVALID_HANDLE_VALUE, most others with NULL.
  static bool IsHandle(HANDLE h) noexcept { return IsValidHandle(h); }
};
struct TIconCloser {
  void operator()(HICON h) const noexcept { ::DestroyIcon(h); }
};
struct TGdiObjectCloser {
  void operator()(HGDIOBJ h) const noexcept { ::DeleteObject(h); }
};
struct TMemoryDCCloser {
  void operator()(HDC h) const noexcept { ::DeleteDC(h); }
};
struct TMenuCloser {
  void operator()(HMENU h) const noexcept { ::DestroyMenu(h); }
};
struct TModuleCloser {
  void operator()(HMODULE h) const noexcept { ::FreeLibrary(h); }
};

// A kernel handle; both NULL and INVALID_HANDLE_VALUE count as "no handle".
using TUniqueKernelHandle = TUniqueHandle<HANDLE, TKernelHandleCloser, nullptr>;
using TUniqueIcon = TUniqueHandle<HICON, TIconCloser, nullptr>;
using TUniqueModule = TUniqueHandle<HMODULE, TModuleCloser, nullptr>;
using TUniqueMenu = TUniqueHandle<HMENU, TMenuCloser, nullptr>;
using TUniqueFont = TUniqueHandle<HFONT, TGdiObjectCloser, nullptr>;
using TUniqueBrush = TUniqueHandle<HBRUSH, TGdiObjectCloser, nullptr>;
using TUniquePen = TUniqueHandle<HPEN, TGdiObjectCloser, nullptr>;
using TUniqueBitmap = TUniqueHandle<HBITMAP, TGdiObjectCloser, nullptr>;
using TUniqueMemoryDC = TUniqueHandle<HDC, TMemoryDCCloser, nullptr>;

// The path of a loaded module's file (nullptr: the running program's).
std::wstring ModuleFileName(HMODULE module);

// The folder of the running program, with a trailing backslash.
std::wstring ExecutableFolder();
