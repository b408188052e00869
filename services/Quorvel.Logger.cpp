#include "Quorvel.Logger.h"

#include <sqlite3.h>

#include <algorithm>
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
  reScriptCanceled = 6,
  reSkipped = 7
};

// The rows after a run's start row point to it; a start row and a skip stand alone.
bool FollowsStartRow(int32_t eventId) { return eventId >= reProgramEnded && eventId <= reScriptCanceled; }

const wchar_t* const NoValues = L"[]";

// How long one try of a row waits inside SQLite before the writer looks at the row's deadline.
constexpr int LockPollMs = 50;
// How often rows that missed their wait are tried again.
constexpr DWORD KeptRowRetryMs = 250;
// Beyond the last row's wait: its last try and the thread's end.
constexpr DWORD StopMarginMs = 2000;

void WriteAll(HANDLE file, const std::string& bytes, const std::wstring& fileName) {
  DWORD written = 0;
  if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
    RaiseLastOSError(fileName);
}

}  // namespace

// The rows of one logger's run, from the events on the window's thread to the file on the
// writer thread. The queue, the failures and the hand-over are guarded by Lock; the connection,
// its context and ParentId belong to the writer thread.
struct TLogRowWriter : std::enable_shared_from_this<TLogRowWriter> {
  using TClock = std::chrono::steady_clock;
  struct TRow {
    TLogEntry Entry;
    TClock::time_point Deadline;
  };

  TLogRowWriter(std::wstring fileName, std::shared_ptr<IUtility> utility, DWORD rowWaitMs)
      : FileName(std::move(fileName)), Utility(std::move(utility)), RowWait(rowWaitMs) {
    if (!RowQueued || !Idle) RaiseLastOSError(L"CreateEventW");
  }

  const std::wstring FileName;
  const std::shared_ptr<IUtility> Utility;
  const std::chrono::milliseconds RowWait;

  std::mutex Lock;
  // In order; the front ones may have missed their wait and wait for the next row's turn.
  std::deque<TRow> Rows;
  bool Woken = false;        // a row came since the current turn began
  std::wstring LastFailure;  // why the latest try failed
  std::wstring Lost;         // why the run's rows were lost; empty while none is
  bool SomeWritten = false;  // a row of the run is in the file: a loss is then part of the run
  std::wstring Skipped;      // the configuration whose skip the rows are, not a run's
  bool Reported = false;
  bool HandOverCut = false;    // the program's end: nothing goes to the window's thread any more
  bool Closed = false;         // the thread has ended: no row is taken any more
  bool ProgramEnding = false;  // the program's end step: the rows get their last turn
  TUniqueKernelHandle RowQueued{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  // Set while no row is being tried: all written, or the rest kept for the next row.
  TUniqueKernelHandle Idle{::CreateEventW(nullptr, TRUE, TRUE, nullptr)};

  std::unique_ptr<TTSQLiteConnection> Connection;
  std::unique_ptr<TTContext> Context;
  bool TableReady = false;
  int64_t ParentId = 0;

  // On the window's thread.
  void Queue(TLogEntry entry) {
    {
      std::lock_guard lock(Lock);
      if (!Closed && !HandOverCut) {
        Rows.push_back({std::move(entry), TClock::now() + RowWait});
        Woken = true;
        ::ResetEvent(Idle.Get());
        ::SetEvent(RowQueued.Get());
        return;
      }
      // A run's step that came while the program ends, after its writers were finished: the row
      // is lost, and told like the run's other losses, once.
      if (Lost.empty()) Lost = Tr(L"The program ended before the step could be written");
    }
    Report();
  }

  // The last moment at which a row of the run is tried.
  TClock::time_point LastChance() {
    std::lock_guard lock(Lock);
    return Rows.empty() ? TClock::now() : Rows.back().Deadline;
  }

  // The program's end step: the rows still kept get one more turn, and what fails then is lost.
  void EndProgram() {
    std::lock_guard lock(Lock);
    ProgramEnding = true;
    ::SetEvent(RowQueued.Get());
  }

  // On the writer thread: one turn per row reported. Rows that missed their wait are tried again
  // every KeptRowRetryMs, also once the cancel has said that no row of the run follows, so that
  // they reach the file as soon as it can be written again; the program's end step gives them
  // their last turn.
  void Run(HANDLE cancel) {
    for (;;) {
      // Read before the turn: a row reported before the cancel or the end still gets its turn.
      const bool released = CancelRequested(cancel);
      const bool ending = Ending();
      WriteTurn();
      const bool kept = HasRows();
      if (ending || (released && !kept)) {
        GiveUp();
        // The file is not held open by a run that is over.
        Context.reset();
        Connection.reset();
        return;
      }
      // Once released, the cancel event stays signalled and is no longer waited for.
      const std::array<HANDLE, 2> events{RowQueued.Get(), cancel};
      ::WaitForMultipleObjects(released ? 1 : 2, events.data(), FALSE, kept ? KeptRowRetryMs : INFINITE);
    }
  }

  bool Ending() {
    std::lock_guard lock(Lock);
    return ProgramEnding;
  }

  bool HasRows() {
    std::lock_guard lock(Lock);
    return !Rows.empty();
  }

  // Writes the rows in order, each one until the newest row's wait is over; a failure that no
  // retry cures ends the turn at once. What is not written stays for the next turn.
  void WriteTurn() {
    {
      std::lock_guard lock(Lock);
      Woken = false;
    }
    for (;;) {
      std::optional<TLogEntry> row;
      {
        std::lock_guard lock(Lock);
        if (!Rows.empty()) row = Rows.front().Entry;
      }
      if (!row || !WriteUntilLastDeadline(*row)) break;
      std::lock_guard lock(Lock);
      Rows.pop_front();
      SomeWritten = true;
    }
    std::lock_guard lock(Lock);
    if (!Woken) ::SetEvent(Idle.Get());
  }

  bool WriteUntilLastDeadline(const TLogEntry& row) {
    for (;;) {
      try {
        Write(row);
        return true;
      } catch (const EDatabaseError& error) {
        std::lock_guard lock(Lock);
        LastFailure = error.Message();
        // A row reported meanwhile lengthens the wait: its own wait counts from its report.
        if (!RetryCures(error.ResultCode()) || TClock::now() >= Rows.back().Deadline) return false;
      } catch (...) {
        std::lock_guard lock(Lock);
        LastFailure = ExceptionMessage(std::current_exception());
        return false;
      }
    }
  }

  // Another program's lock, a full disk, an I/O error, a file that cannot be opened for a
  // moment: each may be gone at the next try.
  static bool RetryCures(int resultCode) {
    switch (resultCode & 0xFF) {
      case SQLITE_BUSY:
      case SQLITE_FULL:
      case SQLITE_IOERR:
      case SQLITE_CANTOPEN:
      case SQLITE_PROTOCOL: return true;
      default: return false;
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
      if (FollowsStartRow(row.EventId())) entry.SetParentId(ParentId);
      Context->Insert(entry);
      if (row.EventId() == reProgramStarted) ParentId = entry.ID();
    } catch (const EDatabaseError& error) {
      // The insert's transaction has been rolled back. After anything but a lock the file is
      // opened afresh for the next try: a full disk or an I/O error may leave the connection
      // in a state SQLite asks to close, and a replaced or damaged file must be found anew.
      if ((error.ResultCode() & 0xFF) != SQLITE_BUSY) {
        Context.reset();
        Connection.reset();
        TableReady = false;
        // The lock is retried inside SQLite; anything else is not tried again at once.
        ::Sleep(LockPollMs);
      }
      throw;
    }
  }

  // The run's last chance has passed: what is still queued is lost, and the user is told.
  void GiveUp() {
    std::lock_guard lock(Lock);
    Closed = true;
    if (Rows.empty()) return;
    Rows.clear();
    Lost = LastFailure;
    ::OutputDebugStringW((L"Quorvel: rows of a run were lost: " + Lost).c_str());
    ::SetEvent(Idle.Get());
    if (!HandOverCut) Application().Queue([writer = shared_from_this()] { writer->Report(); });
  }

  // The program's end: from now on nothing goes to the window's thread. What the run lost and
  // has not told yet, counting rows still queued by a thread that did not end in time.
  std::optional<TLogLoss> CutHandOver() {
    std::lock_guard lock(Lock);
    HandOverCut = true;
    if (!Rows.empty() && Lost.empty())
      Lost = LastFailure.empty() ? Tr(L"The log database did not answer in time") : LastFailure;
    if (Lost.empty() || Reported) return std::nullopt;
    Reported = true;
    return TLogLoss{Lost, SomeWritten, Skipped};
  }

  // On the window's thread; the run's loss, once.
  void Report() {
    TLogLoss lost;
    {
      std::lock_guard lock(Lock);
      if (Lost.empty() || Reported) return;
      Reported = true;
      lost = {Lost, SomeWritten, Skipped};
    }
    ShowLogFailure(*Utility, lost);
  }
};

TLogWriters::TLogWriters() {
  // Made first, the application object is destroyed after this owner.
  Application();
}

TLogWriters& TLogWriters::Program() {
  static TLogWriters writers;
  return writers;
}

TLogWriters::~TLogWriters() { StopAll(); }

void TLogWriters::Start(const std::shared_ptr<TLogRowWriter>& Writer) {
  std::lock_guard lock(FLock);
  // The threads of runs that are done are joined here; each ended by itself.
  std::erase_if(FEntries, [](const TEntry& entry) { return !entry.Thread->Running(); });
  // No stop bound of its own: StopAll waits for the rows' waits, and then lets go.
  FEntries.push_back({Writer, std::make_unique<TWorkerThread>(
                                  L"Log writer", [Writer](HANDLE Cancel) { Writer->Run(Cancel); }, 0)});
}

void TLogWriters::Release(const TLogRowWriter& Writer) {
  std::lock_guard lock(FLock);
  for (const TEntry& entry : FEntries)
    if (entry.Writer.get() == &Writer) entry.Thread->RequestCancel();
}

void TLogWriters::ReleaseAll() {
  std::lock_guard lock(FLock);
  for (const TEntry& entry : FEntries) entry.Thread->RequestCancel();
}

std::vector<TLogWriters::TLoss> TLogWriters::StopAll() {
  std::vector<TEntry> entries;
  {
    std::lock_guard lock(FLock);
    entries.swap(FEntries);
  }
  auto lastChance = TLogRowWriter::TClock::now();
  for (const TEntry& entry : entries) {
    entry.Thread->RequestCancel();
    entry.Writer->EndProgram();
    lastChance = std::max(lastChance, entry.Writer->LastChance());
  }
  const auto end = lastChance + std::chrono::milliseconds(StopMarginMs);
  for (const TEntry& entry : entries) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TLogRowWriter::TClock::now());
    entry.Thread->WaitFor(static_cast<DWORD>(std::max<int64_t>(0, left.count())));
  }
  // Cut before a thread that did not end in time is let go with its entry.
  std::vector<TLoss> losses;
  for (const TEntry& entry : entries)
    if (auto lost = entry.Writer->CutHandOver()) losses.push_back({entry.Writer->Utility, std::move(*lost)});
  return losses;
}

void TLogWriters::Finish() {
  for (const TLoss& loss : StopAll()) CallGuarded([&loss] { ShowLogFailure(*loss.Utility, loss.Loss); });
}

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
  FWriter = std::make_shared<TLogRowWriter>(FDatabaseFileName, FUtility, FRowWaitMs);
}

TConfigDatabaseLogger::~TConfigDatabaseLogger() {
  if (FWriterStarted) TLogWriters::Program().Release(*FWriter);
}

bool TConfigDatabaseLogger::WaitForRows(DWORD TimeoutMs) {
  if (::WaitForSingleObject(FWriter->Idle.Get(), TimeoutMs) != WAIT_OBJECT_0) return false;
  std::lock_guard lock(FWriter->Lock);
  return FWriter->Rows.empty();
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
  FWriter->Queue(std::move(entry));
  if (!FWriterStarted) TLogWriters::Program().Start(FWriter);
  FWriterStarted = true;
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

void TConfigDatabaseLogger::LogSkipped(const std::wstring& Identifier, const std::wstring& Text) {
  {
    // A skip is not a run: its loss is told as the skip of this configuration.
    std::lock_guard lock(FWriter->Lock);
    FWriter->Skipped = Identifier;
  }
  // Not bound to the logging setting as a run's events are: the user asked for this row.
  Write(Identifier, reSkipped, Text, 0);
}

void ShowLogFailure(IUtility& Utility, const TLogLoss& Loss) {
  const std::wstring text =
      !Loss.Skipped.empty()
          ? Format(Tr(L"The skip of %s could not be recorded in the log: %s"), {Loss.Skipped, Loss.Reason})
          : Format(Loss.PartOfRun ? Tr(L"Part of the run could not be recorded in the log: %s")
                                  : Tr(L"The run could not be recorded in the log: %s"),
                   {Loss.Reason});
  Utility.MessageBoxS(nullptr, text, Tr(L"Error!"), MB_OK | MB_ICONERROR);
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
