#include "Quorvel.Logger.h"

#include "Format.h"
#include "GnuGetText.h"
#include "Quorvel.Database.h"
#include "TextConv.h"
#include "Win32.h"

namespace {

enum TRunEvent : int32_t {
  reProgramStarted = 1,
  reProgramEnded = 2,
  reFailed = 3,
  reScriptStarted = 4,
  reScriptEnded = 5,
  reScriptCanceled = 6
};

const wchar_t* const NoValues = L"[]";

bool FileExists(const std::wstring& fileName) {
  const DWORD attributes = ::GetFileAttributesW(fileName.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void WriteAll(HANDLE file, const std::string& bytes, const std::wstring& fileName) {
  DWORD written = 0;
  if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
    RaiseLastOSError(fileName);
}

}  // namespace

TConfigDatabaseLogger::TConfigDatabaseLogger(std::shared_ptr<ITrysilDatabase> TrysilDatabase,
                                             std::shared_ptr<ISettings> Settings, std::shared_ptr<IUtility> Utility) {
  CheckNotNull(TrysilDatabase, L"TrysilDatabase");
  CheckNotNull(Settings, L"Settings");
  CheckNotNull(Utility, L"Utility");
  FDatabase = std::move(TrysilDatabase);
  FSettings = std::move(Settings);
  FUtility = std::move(Utility);
  FDatabaseFileName = FSettings->GetLogDirectory(L"log.db3");
}

bool TConfigDatabaseLogger::CanLog() {
  if (!FSettings->GetLogEnabled()) return false;
  if (!FileExists(FDatabaseFileName)) CreateLogTable();
  return FSettings->GetLogEnabled();
}

void TConfigDatabaseLogger::CreateLogTable() { FDatabase->getConnection()->Execute(LogEntryTableStatement); }

int32_t TConfigDatabaseLogger::Write(const std::wstring& Identifier, int32_t EventId, int64_t ParentId,
                                     const std::wstring& EventData, int64_t ErrorCode) {
  TTSQLiteConnection& connection = *FDatabase->getConnection();
  TTContext& context = *FDatabase->getContext();
  // After a failed row the run does not wait for a lock again: its later rows are written
  // when the file is free at once, and fail at once otherwise.
  if (FWriteFailed) connection.SetBusyTimeout(0);
  try {
    TLogEntry& entry = context.CreateLogEntry();
    entry.SetParentId(ParentId);
    entry.SetIdentifier(Identifier);
    entry.SetEventId(EventId);
    entry.SetStartTime(LocalNow());
    entry.SetErrorCode(ErrorCode);
    entry.SetEventData(EventData);
    context.Insert(entry);
    connection.SetBusyTimeout(DatabaseBusyTimeoutMs);
    return entry.ID();
  } catch (...) {
    FWriteFailed = true;
    connection.SetBusyTimeout(DatabaseBusyTimeoutMs);
    throw;
  }
}

void TConfigDatabaseLogger::LogStart(const std::wstring& Identifier, const std::wstring& ExeFile) {
  if (!CanLog()) return;
  FWriteFailed = false;  // a new run waits for a lock once more
  FParentId = Write(Identifier, reProgramStarted, 0, ValuesToJson({ExeFile}), 0);
}

void TConfigDatabaseLogger::LogEndSuccess(const std::wstring& Identifier, double ElapsedTime) {
  if (!CanLog()) return;
  const std::wstring seconds = FloatToText(ElapsedTime, FormatSettings().DecimalSeparator);
  Write(Identifier, reProgramEnded, FParentId, ValuesToJson({seconds}), 0);
}

void TConfigDatabaseLogger::LogEndError(const std::wstring& Identifier, uint32_t Win32ErrorCode) {
  if (!CanLog()) return;
  Write(Identifier, reFailed, FParentId, NoValues, static_cast<int64_t>(Win32ErrorCode));
}

void TConfigDatabaseLogger::LogScriptStart(const std::wstring& Identifier) {
  if (!CanLog()) return;
  Write(Identifier, reScriptStarted, FParentId, NoValues, 0);
}

void TConfigDatabaseLogger::LogScriptCanceled(const std::wstring& Identifier) {
  if (!CanLog()) return;
  Write(Identifier, reScriptCanceled, FParentId, NoValues, 0);
}

void TConfigDatabaseLogger::LogScriptEnd(const std::wstring& Identifier, double) {
  if (!CanLog()) return;
  Write(Identifier, reScriptEnded, FParentId, NoValues, 0);
}

TConfigDefaultLogger::TConfigDefaultLogger(std::shared_ptr<ISettings> Settings, std::shared_ptr<IUtility> Utility) {
  CheckNotNull(Settings, L"Settings");
  CheckNotNull(Utility, L"Utility");
  FSettings = std::move(Settings);
  FUtility = std::move(Utility);
}

void TConfigDefaultLogger::LogStart(const std::wstring& Identifier, const std::wstring& ExeFile) {
  LogToMainLog({std::wstring(70, L'-'),
                Format(Tr(L"%s: Start execution of the batch file at %s"), {Identifier, FUtility->GetNowString()}),
                Format(Tr(L"Executing %s"), {ExeFile})});
}

void TConfigDefaultLogger::LogEndSuccess(const std::wstring& Identifier, double ElapsedTime) {
  LogToMainLog({Format(Tr(L"%s: Execution completed after %1.2f seconds"), {Identifier, ElapsedTime})});
}

void TConfigDefaultLogger::LogEndError(const std::wstring& Identifier, uint32_t Win32ErrorCode) {
  LogToMainLog({Format(Tr(L"%s: Application execution failed!"), {Identifier}),
                Identifier + L": --" + FUtility->GetWin32ErrorString(Win32ErrorCode)});
}

void TConfigDefaultLogger::LogScriptStart(const std::wstring& Identifier) {
  LogToMainLog({Format(Tr(L"%s: Start execution of the batch file at %s"), {Identifier, FUtility->GetNowString()})});
}

void TConfigDefaultLogger::LogScriptCanceled(const std::wstring& Identifier) {
  LogToMainLog({Format(Tr(L"%s: : Execution of the batch file canceled by the user"), {Identifier})});
}

void TConfigDefaultLogger::LogScriptEnd(const std::wstring& Identifier, double ElapsedTime) {
  LogToMainLog({Format(Tr(L"%s: Execution of the batch file ends after %3.2f seconds"), {Identifier, ElapsedTime})});
}

void TConfigDefaultLogger::LogToMainLog(const TStringArray& Values) {
  if (!FSettings->GetLogEnabled()) return;
  const std::wstring fileName = FSettings->GetActivityLogFilename();
  TUniqueKernelHandle file(::CreateFileW(fileName.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) RaiseLastOSError(fileName);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size)) RaiseLastOSError(fileName);
  std::string bytes = size.QuadPart == 0 ? "\xEF\xBB\xBF" : "";
  for (const auto& value : Values) bytes += WideToUtf8(value) + "\r\n";
  WriteAll(file.Get(), bytes, fileName);
}
