/*
 * Ends the program after an error nothing else handled. InstallCrashReporter stores the program
 * name and registers a filter for unhandled structured exceptions and a std::terminate handler;
 * ReportCrash is a third way in. Each builds a one-line description and passes it to
 * WriteReportAndExit, which appends a timestamped UTF-8 entry to bugreport.txt, shows a task-modal
 * error box that names the file only when writing and closing both succeeded, and exits with code
 * 1.
 */
#include "CrashReporter.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>

#include "Format.h"
#include "GnuGetText.h"
#include "PathRules.h"
#include "Quorvel.Exceptions.h"
#include "Quorvel.ProcessRules.h"
#include "TextConv.h"
#include "Win32.h"

namespace {

// Used as the report's first word and the box's caption; replaced by InstallCrashReporter.
std::wstring GProgramName = L"Quorvel";

std::wstring ReportPath() {
  const std::wstring appData = RoamingAppDataFolder();
  std::wstring folder;
  // The settings folder under the roaming application data when there is one, otherwise the
  // temporary folder. Creating it also creates missing parent folders; a failure there shows up
  // later as a failed open.
  if (!appData.empty()) {
    folder = SettingsFolderIn(appData);
  } else {
    wchar_t temp[MAX_PATH];
    folder = std::wstring(temp, ::GetTempPathW(MAX_PATH, temp));
  }
  ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return folder + L"bugreport.txt";
}

[[noreturn]] void WriteReportAndExit(const std::wstring& description) {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  const std::wstring path = ReportPath();
  const std::wstring report = Format(L"%s crashed at %.4d-%.2d-%.2d %.2d:%.2d:%.2d\r\nProcess %u\r\n\r\n%s\r\n",
                                     {GProgramName, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                                      now.wSecond, static_cast<unsigned>(::GetCurrentProcessId()), description});
  const std::string bytes = WideToUtf8(report);
  bool written = false;
  // Appending keeps earlier reports, and binary mode keeps the \r\n line ends as written.
  if (FILE* file = _wfopen(path.c_str(), L"ab")) {
    written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes the buffered bytes, so a failed close also counts as not written.
    written = std::fclose(file) == 0 && written;
  }
  const std::wstring text =
      written ? Format(Tr(L"%s has stopped because of an unexpected error:\n\n%s\n\nA report was written to %s"),
                       {GProgramName, description, path})
              : Format(Tr(L"%s has stopped because of an unexpected error:\n\n%s"), {GProgramName, description});
  ::MessageBoxW(nullptr, text.c_str(), GProgramName.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
  ::ExitProcess(1);
}

// " (<module>+0x<offset>)" for an address in a loaded module: the programs are loaded at a new
// address at every start, and their symbols, kept beside them, are read by module and offset.
std::wstring ModuleOffset(const void* address) {
  HMODULE module = nullptr;
  // The pointer is taken as an address inside a module, and the module's reference count is left
  // unchanged, so nothing needs freeing.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const wchar_t*>(address), &module))
    return L"";
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
  // A length of MAX_PATH means a truncated path; the offset is then left out.
  if (length == 0 || length >= MAX_PATH) return L"";
  // The module handle is its base address: base 0x400000 and address 0x401234 give "+0x1234".
  const auto offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module);
  return Format(L" (%s+0x%x)", {FileNamePart(std::wstring(path, length)), static_cast<long long>(offset)});
}

LONG WINAPI ReportUnhandledException(EXCEPTION_POINTERS* info) {
  const auto* record = info->ExceptionRecord;
  // Never returns, so the filter gives no value back to Windows.
  WriteReportAndExit(
      Format(L"Exception 0x%.8x at address %s%s",
             {static_cast<unsigned>(record->ExceptionCode),
              Format(L"%x", {static_cast<long long>(reinterpret_cast<uintptr_t>(record->ExceptionAddress))}),
              ModuleOffset(record->ExceptionAddress)}));
}

void TerminateHandler() {
  // std::terminate can be called with no exception in flight; the pointer is then null.
  const auto error = std::current_exception();
  WriteReportAndExit(error ? ExceptionMessage(error) : std::wstring(L"std::terminate without an exception"));
}

}  // namespace

void InstallCrashReporter(const std::wstring& programName) {
  GProgramName = programName;
  ::SetUnhandledExceptionFilter(&ReportUnhandledException);
  std::set_terminate(&TerminateHandler);
}

void ReportCrash(std::exception_ptr error) { WriteReportAndExit(ExceptionMessage(error)); }
