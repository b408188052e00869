/*
 * Turns Windows error codes into texts and exceptions, and implements the out-of-line parts of the
 * handle owners. SystemErrorMessage looks a code up in the system message table and falls back to
 * ntdll for NTSTATUS values. It then fills the %1 insert and trims the text; EOSError and the
 * Raise functions build on that. The closers keep WinHTTP and SQLite out of the header. The
 * remaining helpers cover COM and GDI-selection scopes, reading an icon's pixels, DPI scaling, and
 * system paths whose buffers grow until the answer fits.
 */
#include "Win32.h"

#include <shlobj.h>
#include <sqlite3.h>
#include <winhttp.h>

#include "Format.h"
#include "Quorvel.TextRules.h"

namespace {

// The text of a message table, the system's or a module's; empty when it has none for the code.
std::wstring MessageTableText(DWORD source, HMODULE module, uint32_t code) {
  TUniqueLocalMemory<wchar_t> buffer;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes FormatMessageW allocate the text with LocalAlloc, which
  // `buffer` frees. The ignored inserts stay as %1 in the text for FillMessageInserts.
  const DWORD length = ::FormatMessageW(
      source | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER, module,
      code, 0, reinterpret_cast<wchar_t*>(buffer.Put()), 0, nullptr);
  std::wstring message;
  if (length != 0 && buffer) message.assign(buffer.Get(), length);
  return message;
}

// A program that crashed or could not load a library ends with an NTSTATUS code, which the
// system table does not know: ntdll's own table says it, unless its text has inserts that only
// the crash could fill; then the Windows error the status stands for does.
std::wstring NtStatusMessage(uint32_t code) {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return {};
  std::wstring message = MessageTableText(FORMAT_MESSAGE_FROM_HMODULE, ntdll, code);
  // A '%' left in ntdll's text is an insert, so the code falls through to the mapped Windows
  // error.
  if (!message.empty() && message.find(L'%') == std::wstring::npos) return message;
  using TNtStatusToDosError = ULONG(WINAPI*)(LONG);
  const auto toDosError =
      reinterpret_cast<TNtStatusToDosError>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
  if (!toDosError) return {};
  const ULONG error = toDosError(static_cast<LONG>(code));
  // ERROR_MR_MID_NOT_FOUND is the answer when no Windows error matches. An answer equal to the
  // code maps nothing new, so looking it up again would find no text either.
  if (error == ERROR_MR_MID_NOT_FOUND || error == code) return {};
  return MessageTableText(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error);
}

}  // namespace

std::wstring SystemErrorMessage(uint32_t code, const std::wstring& fileName) {
  std::wstring message = MessageTableText(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code);
  // Windows errors stay below 0x10000; NTSTATUS codes carry a severity in their top two bits.
  if (message.empty() && code >= 0x40000000u) message = NtStatusMessage(code);
  return TrimSystemMessage(FillMessageInserts(message, fileName));
}

std::wstring SystemErrorMessageWithCode(uint32_t code) {
  return SystemErrorMessage(code) + Format(L" (0x%.8x)", {code});
}

EOSError::EOSError(uint32_t code, const std::wstring& context)
    : Exception(context + L": " + SystemErrorMessageWithCode(code)), FErrorCode(code) {}

void RaiseLastOSError(const wchar_t* context) { RaiseLastOSError(std::wstring_view(context)); }

void RaiseLastOSError(std::wstring_view context) {
  // Read first: building the std::wstring below allocates, and that could change the last error.
  const DWORD code = ::GetLastError();
  RaiseOSError(code, std::wstring(context));
}

void RaiseOSError(uint32_t code, const std::wstring& context) { throw EOSError(code, context); }

void CloseInternetHandle(void* handle) noexcept { ::WinHttpCloseHandle(handle); }

void TDatabaseCloser::operator()(sqlite3* database) const noexcept { sqlite3_close_v2(database); }

void TStatementFinalizer::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

// S_FALSE (COM was there already in this model) also counts: every success needs its CoUninitialize.
TComScope::TComScope(DWORD model) noexcept : FEntered(SUCCEEDED(::CoInitializeEx(nullptr, model))) {}

TComScope& TComScope::operator=(TComScope&& other) noexcept {
  if (this != &other) {
    // Leaves this scope's own COM before taking over the other's; the exchange empties `other`, so
    // its destructor never calls CoUninitialize a second time.
    Reset();
    FEntered = std::exchange(other.FEntered, false);
  }
  return *this;
}

void TComScope::Reset() noexcept {
  if (std::exchange(FEntered, false)) ::CoUninitialize();
}

void TSelectedObject::Reset() noexcept {
  // Only a successful selection is undone. Clearing both fields makes a second Reset, such as the
  // destructor's after a move or an explicit call, do nothing.
  if (*this) ::SelectObject(FDC, FPrevious);
  FDC = nullptr;
  FPrevious = nullptr;
}

std::wstring ModuleFileName(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    // When the path was cut short, the call returns the full buffer size, so the buffer doubles
    // (260, 520, …) until the path fits. A failure returns 0, which gives an empty string.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

namespace {

// A bitmap's width and height, then its pixels as 32-bit values row by row from the top; empty
// when there is none.
std::vector<uint32_t> BitmapPixels(HBITMAP bitmap) {
  BITMAP size{};
  if (!bitmap || !::GetObjectW(bitmap, sizeof size, &size)) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.bmWidth;
  // A negative height asks GetDIBits for top-down rows, so the first row stored is the top one.
  info.bmiHeader.biHeight = -size.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Two leading slots hold the width and height, then one uint32_t per 32-bit pixel.
  std::vector<uint32_t> pixels(2 + static_cast<size_t>(size.bmWidth) * static_cast<size_t>(size.bmHeight));
  pixels[0] = static_cast<uint32_t>(size.bmWidth);
  pixels[1] = static_cast<uint32_t>(size.bmHeight);
  const TWindowDC screen(nullptr);
  if (!::GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(size.bmHeight), pixels.data() + 2, &info, DIB_RGB_COLORS))
    return {};
  return pixels;
}

}  // namespace

std::vector<uint32_t> IconPixels(HICON icon) {
  ICONINFO info{};
  if (!icon || !::GetIconInfo(icon, &info)) return {};
  // GetIconInfo hands back bitmaps that the caller must delete; these owners delete them when the
  // function returns.
  const TUniqueBitmap colour(info.hbmColor);
  const TUniqueBitmap mask(info.hbmMask);
  std::vector<uint32_t> pixels = BitmapPixels(colour.Get());
  const std::vector<uint32_t> maskPixels = BitmapPixels(mask.Get());
  // An icon without a colour bitmap gets an empty colour part and keeps only the mask's values;
  // only an unreadable mask makes the whole result empty.
  if (maskPixels.empty()) return {};
  pixels.insert(pixels.end(), maskPixels.begin(), maskPixels.end());
  return pixels;
}

std::wstring ExecutableFolder() {
  const std::wstring path = ModuleFileName(nullptr);
  // With no backslash, npos + 1 wraps to 0, which gives an empty folder.
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

UINT WindowDpi(HWND window) {
  const UINT dpi = window ? ::GetDpiForWindow(window) : 0;
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int ScaleToWindow(HWND window, int value) {
  // MulDiv rounds to the nearest pixel: for example, 10 at 144 DPI gives 15.
  return ::MulDiv(value, static_cast<int>(WindowDpi(window)), USER_DEFAULT_SCREEN_DPI);
}

std::wstring SystemFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  // When the buffer is too small, the call returns the size needed including the terminator, so
  // one retry with that size suffices.
  if (length >= folder.size()) {
    folder.resize(length);
    length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  }
  if (length == 0 || length >= folder.size()) return L"";
  folder.resize(length);
  return folder;
}

std::wstring RoamingAppDataFolder() {
  wchar_t folder[MAX_PATH];
  // SHGetFolderPathW requires a buffer of MAX_PATH characters.
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return L"";
  return folder;
}

std::wstring ExpandEnvironment(const std::wstring& text) {
  std::wstring expanded(MAX_PATH, L'\0');
  DWORD length = ::ExpandEnvironmentStringsW(text.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
  // Both results count the terminator, hence the ">" test and length - 1. Example: a text
  // expanding to 300 characters returns 301, which is more than 260; the buffer grows to 301, the
  // second call returns 301, and the result keeps 300 characters.
  if (length > expanded.size()) {
    expanded.resize(length);
    length = ::ExpandEnvironmentStringsW(text.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
  }
  if (length == 0 || length > expanded.size()) return text;
  expanded.resize(length - 1);
  return expanded;
}
