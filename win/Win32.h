#pragma once
// The owners of every kind of Windows handle the programs hold, one move-only type a kind, and
// the error type that carries a Windows error code.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quorvel.Exceptions.h"

// The system's message-table text for an error code, without the line break and full stop that
// FormatMessageW ends it with; empty for an unknown code. An NTSTATUS code (a program's crash)
// gets ntdll's text or that of the Windows error it stands for. The insert %1 names `fileName`;
// without one, inserts are left out.
std::wstring SystemErrorMessage(uint32_t code, const std::wstring& fileName = {});
// The same followed by the code, as " (0x00000020)": the form every error of the programs that
// carries a Windows code uses.
std::wstring SystemErrorMessageWithCode(uint32_t code);

class EOSError : public Exception {
public:
  EOSError(uint32_t code, const std::wstring& context);
  uint32_t ErrorCode() const noexcept { return FErrorCode; }

private:
  uint32_t FErrorCode;
};

// Raises the calling thread's last error. It is read before anything else runs: making a
// message (formatting, translating, even allocating) may call into the system and change it.
// So the context is text that exists already; a message still to be made is made after the
// code was read, for RaiseOSError.
[[noreturn]] void RaiseLastOSError(const wchar_t* context);
[[noreturn]] void RaiseLastOSError(std::wstring_view context);
void RaiseLastOSError(std::wstring&& context) = delete;  // made in the call: after the error was read
[[noreturn]] void RaiseOSError(uint32_t code, const std::wstring& context);

// Owns one handle of a kind: closes it exactly once, moves but never copies. The kind's traits
// give the handle type, its closing call and its "no handle" value; Release() of an empty owner
// gives that value, so that an owner can stand in for the raw API result.
template <class TTraits>
class TUniqueHandle {
public:
  using THandle = typename TTraits::THandle;

  TUniqueHandle() = default;
  explicit TUniqueHandle(THandle handle) noexcept : FHandle(handle) {}
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  TUniqueHandle(TUniqueHandle&& other) noexcept : FHandle(other.Release()) {}
  TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~TUniqueHandle() { Reset(); }

  THandle Get() const noexcept { return FHandle; }
  explicit operator bool() const noexcept { return TTraits::IsHandle(FHandle); }
  THandle Release() noexcept { return std::exchange(FHandle, TTraits::Empty()); }
  void Reset(THandle handle = TTraits::Empty()) noexcept {
    if (*this) TTraits::Close(FHandle);
    FHandle = handle;
  }
  // For a call that hands the new handle back through a pointer: whatever was owned is closed first.
  THandle* Put() noexcept {
    Reset();
    return &FHandle;
  }

private:
  THandle FHandle = TTraits::Empty();
};

inline bool IsValidHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// A kind whose calls fail with NULL, the most common way.
template <class THandleType, auto Closer>
struct TNullIsEmpty {
  using THandle = THandleType;
  static THandle Empty() noexcept { return nullptr; }
  static bool IsHandle(THandle h) noexcept { return h != nullptr; }
  static void Close(THandle h) noexcept { Closer(h); }
};

// A kind of HANDLE whose calls fail with INVALID_HANDLE_VALUE (the file search and the change
// notification); NULL is no handle either.
template <auto Closer>
struct TInvalidIsEmpty {
  using THandle = HANDLE;
  static THandle Empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool IsHandle(THandle h) noexcept { return IsValidHandle(h); }
  static void Close(THandle h) noexcept { Closer(h); }
};

// Kernel objects: most calls fail with NULL, CreateFileW and CreateToolhelp32Snapshot with
// INVALID_HANDLE_VALUE; both count as "no handle", and an empty owner holds NULL.
struct TKernelHandleTraits : TNullIsEmpty<HANDLE, &::CloseHandle> {
  static bool IsHandle(THandle h) noexcept { return IsValidHandle(h); }
};

// WinHttpCloseHandle, kept out of this header with the rest of WinHTTP.
void CloseInternetHandle(void* handle) noexcept;
template <class T>
void FreeLocalMemory(T* memory) noexcept {
  ::LocalFree(const_cast<void*>(static_cast<const void*>(memory)));
}
template <class T>
void FreeCoTaskMemory(T* memory) noexcept {
  ::CoTaskMemFree(const_cast<void*>(static_cast<const void*>(memory)));
}

using TUniqueKernelHandle = TUniqueHandle<TKernelHandleTraits>;
using TUniqueFindHandle = TUniqueHandle<TInvalidIsEmpty<&::FindClose>>;
using TUniqueChangeNotification = TUniqueHandle<TInvalidIsEmpty<&::FindCloseChangeNotification>>;
using TUniqueMappedView = TUniqueHandle<TNullIsEmpty<const void*, &::UnmapViewOfFile>>;
// A WinHTTP session, connection or request (HINTERNET).
using TUniqueInternet = TUniqueHandle<TNullIsEmpty<void*, &CloseInternetHandle>>;
using TUniqueIcon = TUniqueHandle<TNullIsEmpty<HICON, &::DestroyIcon>>;
using TUniqueModule = TUniqueHandle<TNullIsEmpty<HMODULE, &::FreeLibrary>>;
using TUniqueMenu = TUniqueHandle<TNullIsEmpty<HMENU, &::DestroyMenu>>;
using TUniqueHook = TUniqueHandle<TNullIsEmpty<HHOOK, &::UnhookWindowsHookEx>>;
using TUniqueFont = TUniqueHandle<TNullIsEmpty<HFONT, &::DeleteObject>>;
using TUniqueBrush = TUniqueHandle<TNullIsEmpty<HBRUSH, &::DeleteObject>>;
using TUniquePen = TUniqueHandle<TNullIsEmpty<HPEN, &::DeleteObject>>;
using TUniqueBitmap = TUniqueHandle<TNullIsEmpty<HBITMAP, &::DeleteObject>>;
using TUniqueMemoryDC = TUniqueHandle<TNullIsEmpty<HDC, &::DeleteDC>>;
using TUniqueImageList = TUniqueHandle<TNullIsEmpty<HIMAGELIST, &::ImageList_Destroy>>;
// The files of a drop (WM_DROPFILES).
using TUniqueDrop = TUniqueHandle<TNullIsEmpty<HDROP, &::DragFinish>>;
// Memory the system allocated for a result and the caller frees (FormatMessageW,
// CommandLineToArgvW; SHBrowseForFolderW).
template <class T>
using TUniqueLocalMemory = TUniqueHandle<TNullIsEmpty<T*, &FreeLocalMemory<T>>>;
template <class T>
using TUniqueCoTaskMemory = TUniqueHandle<TNullIsEmpty<T*, &FreeCoTaskMemory<T>>>;

// An open SQLite database and a prepared statement; sqlite3.h stays out of this header.
struct sqlite3;
struct sqlite3_stmt;
struct TDatabaseCloser {
  void operator()(sqlite3* database) const noexcept;
};
struct TStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept;
};
using TUniqueDatabase = std::unique_ptr<sqlite3, TDatabaseCloser>;
using TUniqueStatement = std::unique_ptr<sqlite3_stmt, TStatementFinalizer>;

template <class T>
void ReleaseComInterface(T* object) noexcept {
  object->Release();
}

// A counted reference to a COM object.
template <class T>
class TComPtr : public TUniqueHandle<TNullIsEmpty<T*, &ReleaseComInterface<T>>> {
public:
  using TUniqueHandle<TNullIsEmpty<T*, &ReleaseComInterface<T>>>::TUniqueHandle;
  T* operator->() const noexcept { return this->Get(); }
  // For CoCreateInstance and QueryInterface.
  void** PutVoid() noexcept { return reinterpret_cast<void**>(this->Put()); }
};

// COM for the calling thread as long as the scope lives; empty when the thread already has COM
// in the other threading model, which then stays as it was.
class TComScope {
public:
  explicit TComScope(DWORD model = COINIT_APARTMENTTHREADED) noexcept;
  TComScope(const TComScope&) = delete;
  TComScope& operator=(const TComScope&) = delete;
  TComScope(TComScope&& other) noexcept : FEntered(std::exchange(other.FEntered, false)) {}
  TComScope& operator=(TComScope&& other) noexcept;
  ~TComScope() { Reset(); }

  explicit operator bool() const noexcept { return FEntered; }
  void Reset() noexcept;

private:
  bool FEntered = false;
};

// A GDI object selected into a device context until the scope ends, when the one it replaced
// is selected back: a DC must not be left holding an object that is about to be deleted.
// Selections undo in the reverse order of their making, so one can be moved out of a function
// but not assigned over another.
class TSelectedObject {
public:
  TSelectedObject(HDC dc, HGDIOBJ object) noexcept : FDC(dc), FPrevious(::SelectObject(dc, object)) {}
  TSelectedObject(const TSelectedObject&) = delete;
  TSelectedObject& operator=(const TSelectedObject&) = delete;
  TSelectedObject(TSelectedObject&& other) noexcept
      : FDC(std::exchange(other.FDC, nullptr)), FPrevious(std::exchange(other.FPrevious, nullptr)) {}
  TSelectedObject& operator=(TSelectedObject&&) = delete;
  ~TSelectedObject() { Reset(); }

  // HGDI_ERROR itself, spelt without the header macro's sign conversion.
  explicit operator bool() const noexcept {
    return FDC && FPrevious && FPrevious != reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1));
  }
  void Reset() noexcept;

private:
  HDC FDC;
  HGDIOBJ FPrevious;
};

// A window's device context (GetDC) until the scope ends; null `window`: the screen's.
class TWindowDC {
public:
  // `withFrame`: the whole window, its frame included, not only its client area.
  explicit TWindowDC(HWND window, bool withFrame = false) noexcept
      : FWindow(window), FDC(withFrame ? ::GetWindowDC(window) : ::GetDC(window)) {}
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  ~TWindowDC() {
    if (FDC) ::ReleaseDC(FWindow, FDC);
  }

  HDC Get() const noexcept { return FDC; }
  explicit operator bool() const noexcept { return FDC != nullptr; }

private:
  HWND FWindow;
  HDC FDC;
};

// The painting of a window's update area: BeginPaint now, EndPaint when the scope ends, also when
// the painting raises, so that the device context goes back and the caret shows again.
class TPaintScope {
public:
  explicit TPaintScope(HWND window) noexcept : FWindow(window), FDC(::BeginPaint(window, &FPaint)) {}
  TPaintScope(const TPaintScope&) = delete;
  TPaintScope& operator=(const TPaintScope&) = delete;
  ~TPaintScope() {
    if (FDC) ::EndPaint(FWindow, &FPaint);
  }

  HDC Get() const noexcept { return FDC; }

private:
  HWND FWindow;
  PAINTSTRUCT FPaint{};
  HDC FDC;
};

// The window's DPI; the default one when the window has none (no handle yet).
UINT WindowDpi(HWND window);

// A length in pixels at 96 DPI, in pixels at the window's DPI.
int ScaleToWindow(HWND window, int value);

// An icon's picture: the size and pixels of its colour bitmap, then of its mask, as 32-bit values
// row by row from the top; equal for one picture loaded twice. Empty when it cannot be read.
std::vector<uint32_t> IconPixels(HICON icon);

// The path of a loaded module's file (nullptr: the running program's).
std::wstring ModuleFileName(HMODULE module);

// The folder of the running program, with a trailing backslash.
std::wstring ExecutableFolder();

// The Windows system folder (System32), without a trailing backslash; empty when unknown.
std::wstring SystemFolder();

// The user's roaming application-data folder; empty when unknown.
std::wstring RoamingAppDataFolder();

// `text` with its environment references (%SystemRoot%) replaced, at any length; unchanged when
// the expansion fails.
std::wstring ExpandEnvironment(const std::wstring& text);
