#include "Quorvel.Logger.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>

#include "Application.h"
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

// How long one try of a row waits inside SQLite before the writer looks at the row's deadline.
constexpr int LockPollMs = 50;
// Beyond the last row's wait: its last try and the thread's end.
constexpr DWORD StopMarginMs = 2000;

void WriteAll(HANDLE file, const std::string& bytes, const std::wstring& fileName) {
  DWORD written = 0;
  if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
    RaiseLastOSError(fileName);
}

}  // namespace

// The rows of one logger's run, from the events on the window's thread to the file on the
// writer thread. The queue and the failure are guarded by Lock; the connection, its context and
// ParentId belong to the writer thread.
struct TConfigDatabaseLogger::TWriter : std::enable_shared_from_this<TWriter> {
  struct TRow {
    TLogEntry Entry;
    std::chrono::steady_clock::time_point Deadline;
  };

  TWriter(std::wstring fileName, std::shared_ptr<IUtility> utility, DWORD rowWaitMs)
      : FileName(std::move(fileName)), Utility(std::move(utility)), RowWait(rowWaitMs) {
    if (!RowQueued || !AllWritten) RaiseLastOSError(L"CreateEventW");
  }

  const std::wstring FileName;
  const std::shared_ptr<IUtility> Utility;
  const std::chrono::milliseconds RowWait;

  std::mutex Lock;
  std::deque<TRow> Rows;
  size_t Unfinished = 0;  // queued or being written
  std::wstring Failure;   // why the first row that could not be written failed
  bool Reported = false;
  TUniqueKernelHandle RowQueued{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  TUniqueKernelHandle AllWritten{::CreateEventW(nullptr, TRUE, TRUE, nullptr)};

  std::unique_ptr<TTSQLiteConnection> Connection;
  std::unique_ptr<TTContext> Context;
  bool TableReady = false;
  int64_t ParentId = 0;

  void Queue(TLogEntry entry) {
    std::lock_guard lock(Lock);
    Rows.push_back({std::move(entry), std::chrono::steady_clock::now() + RowWait});
    ++Unfinished;
    ::ResetEvent(AllWritten.Get());
    ::SetEvent(RowQueued.Get());
  }

  // On the writer thread, until the owner is done with the logger and every row is written.
  void Run(HANDLE cancel) {
    const std::array<HANDLE, 2> events{RowQueued.Get(), cancel};
    for (;;) {
      const DWORD woken = ::WaitForMultipleObjects(2, events.data(), FALSE, INFINITE);
      WriteQueued();
      if (woken != WAIT_OBJECT_0) return;
    }
  }

  void WriteQueued() {
    for (;;) {
      std::optional<TRow> row;
      {
        std::lock_guard lock(Lock);
        if (Rows.empty()) return;
        row = std::move(Rows.front());
        Rows.pop_front();
      }
      std::wstring failure;
      try {
        WriteUntil(row->Entry, row->Deadline);
      } catch (...) {
        // Whatever it was, the row is done with and the next one gets its own tries.
        failure = ExceptionMessage(std::current_exception());
      }
      std::lock_guard lock(Lock);
      if (!failure.empty() && Failure.empty()) {
        Failure = failure;
        ::OutputDebugStringW((L"Quorvel: " + failure).c_str());
        // Told while the run goes on; the owner tells at its end when the queue came too late.
        Application().Queue([writer = shared_from_this()] { writer->Report(); });
      }
      if (--Unfinished == 0) ::SetEvent(AllWritten.Get());
    }
  }

  // Another program's lock is waited for until the deadline; any other failure ends the row
  // at once.
  void WriteUntil(const TLogEntry& row, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      try {
        Write(row);
        return;
      } catch (const EDatabaseError& error) {
        if ((error.ResultCode() & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) throw;
      }
    }
  }

  void Write(const TLogEntry& row) {
    try {
      if (!Connection) {
        Connection = std::make_unique<TTSQLiteConnection>(FileName);
        // Each try waits briefly; the row's deadline decides how often it tries.
        Connection->SetBusyTimeout(LockPollMs);
        Context = std::make_unique<TTContext>(*Connection);
      }
      // Part of the first row's wait, not a wait of its own.
      if (!TableReady) CreateLogTable(*Connection);
      TableReady = true;
      TLogEntry& entry = Context->CreateLogEntry();
      entry = row;
      if (row.EventId() != reProgramStarted) entry.SetParentId(ParentId);
      Context->Insert(entry);
      if (row.EventId() == reProgramStarted) ParentId = entry.ID();
    } catch (const EDatabaseError& error) {
      // A file that was replaced or damaged is opened afresh for the next try.
      if ((error.ResultCode() & 0xFF) != SQLITE_BUSY) {
        Context.reset();
        Connection.reset();
        TableReady = false;
      }
      throw;
    }
  }

  // On the window's thread; the first failure of the run, once.
  void Report() {
    std::wstring failure;
    {
      std::lock_guard lock(Lock);
      if (Failure.empty() || Reported) return;
      Reported = true;
      failure = Failure;
    }
    ShowLogFailure(*Utility, failure);
  }
};

TConfigDatabaseLogger::TConfigDatabaseLogger(std::shared_ptr<ITrysilDatabase> TrysilDatabase,
                                             std::shared_ptr<ISettings> Settings, std::shared_ptr<IUtility> Utility,
                                             DWORD RowWaitMs)
    : FRowWaitMs(RowWaitMs) {
  CheckNotNull(TrysilDatabase, L"TrysilDatabase");
  CheckNotNull(Settings, L"Settings");
  CheckNotNull(Utility, L"Utility");
  FSettings = std::move(Settings);
  FUtility = std::move(Utility);
  FDatabaseFileName = FSettings->GetLogDirectory(L"log.db3");
  FWriter = std::make_shared<TWriter>(FDatabaseFileName, FUtility, FRowWaitMs);
}

TConfigDatabaseLogger::~TConfigDatabaseLogger() {
  if (!FWriterThread) return;
  // The cancel request lets the thread end once the queue is empty; every row has its deadline.
  FWriterThread.reset();
  CallGuarded([this] { FWriter->Report(); });
}

bool TConfigDatabaseLogger::WaitForRows(DWORD TimeoutMs) {
  return ::WaitForSingleObject(FWriter->AllWritten.Get(), TimeoutMs) == WAIT_OBJECT_0;
}

// Read on every event: switching logging off during a run stops its rows from then on.
bool TConfigDatabaseLogger::CanLog() { return FSettings->GetLogEnabled(); }

void TConfigDatabaseLogger::Write(const std::wstring& Identifier, int32_t EventId, const std::wstring& EventData,
                                  int64_t ErrorCode) {
  TLogEntry entry;
  entry.SetIdentifier(Identifier);
  entry.SetEventId(EventId);
  entry.SetStartTime(LocalNow());
  entry.SetErrorCode(ErrorCode);
  entry.SetEventData(EventData);
  // A row that the insert would refuse is refused here, to the caller.
  entry.Validate();
  if (!FWriterThread)
    FWriterThread = std::make_unique<TWorkerThread>(
        L"Log writer", [writer = FWriter](HANDLE Cancel) { writer->Run(Cancel); }, FRowWaitMs + StopMarginMs);
  FWriter->Queue(std::move(entry));
}

void TConfigDatabaseLogger::LogStart(const std::wstring& Identifier, const std::wstring& ExeFile) {
  if (!CanLog()) return;
  Write(Identifier, reProgramStarted, ValuesToJson({ExeFile}), 0);
}

void TConfigDatabaseLogger::LogEndSuccess(const std::wstring& Identifier, double ElapsedTime) {
  if (!CanLog()) return;
  const std::wstring seconds = FloatToText(ElapsedTime, FormatSettings().DecimalSeparator);
  Write(Identifier, reProgramEnded, ValuesToJson({seconds}), 0);
}

void TConfigDatabaseLogger::LogEndError(const std::wstring& Identifier, uint32_t Win32ErrorCode) {
  if (!CanLog()) return;
  Write(Identifier, reFailed, NoValues, static_cast<int64_t>(Win32ErrorCode));
}

void TConfigDatabaseLogger::LogScriptStart(const std::wstring& Identifier) {
  if (!CanLog()) return;
  Write(Identifier, reScriptStarted, NoValues, 0);
}

void TConfigDatabaseLogger::LogScriptCanceled(const std::wstring& Identifier) {
  if (!CanLog()) return;
  Write(Identifier, reScriptCanceled, NoValues, 0);
}

void TConfigDatabaseLogger::LogScriptEnd(const std::wstring& Identifier, double) {
  if (!CanLog()) return;
  Write(Identifier, reScriptEnded, NoValues, 0);
}

void ShowLogFailure(IUtility& Utility, const std::wstring& Reason) {
  Utility.MessageBoxS(nullptr, Format(Tr(L"The run could not be recorded in the log: %s"), {Reason}), Tr(L"Error!"),
                      MB_OK | MB_ICONERROR);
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
