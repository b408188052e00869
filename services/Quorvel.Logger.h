#pragma once
// The run loggers: each job run reports its six events to one of them. The database logger
// is the one every run uses; the activity-log and null loggers are registered beside it.
#include <memory>

#include "Quorvel.Database.h"
#include "Quorvel.Interfaces.Log.h"
#include "Quorvel.Interfaces.Settings.h"
#include "Quorvel.Interfaces.Utility.h"
#include "Quorvel.LogText.h"
#include "WorkerThread.h"

// One row of log.db3 per event while logging is enabled; the rows of a run carry the ID of
// its start row as ParentId. The rows are written in order by a thread of the logger's own, so
// that an event never waits for the file: each row waits for another program's lock at most
// `RowWaitMs` (DefaultRowWaitMs: ten seconds) from the moment its event was reported. A lock
// that outlasts that costs the rows that were waiting for it, not the ones reported after it
// ended; the rows of a run wait side by side, so a lock held for the whole run costs it one
// wait, not one per row. The first row that could not be written is reported once ("The run
// could not be recorded in the log").
class TConfigDatabaseLogger : public IConfigLogger {
public:
  static constexpr DWORD DefaultRowWaitMs = DatabaseBusyTimeoutMs;

  TConfigDatabaseLogger(std::shared_ptr<ITrysilDatabase> TrysilDatabase, std::shared_ptr<ISettings> Settings,
                        std::shared_ptr<IUtility> Utility, DWORD RowWaitMs = DefaultRowWaitMs);
  TConfigDatabaseLogger(const TConfigDatabaseLogger&) = delete;
  TConfigDatabaseLogger& operator=(const TConfigDatabaseLogger&) = delete;
  // Writes what is still waiting, for at most the wait of the last row, and reports a failure
  // that was not reported yet: the rows of a run outlive the window that ran it.
  ~TConfigDatabaseLogger() override;

  void LogStart(const std::wstring& Identifier, const std::wstring& ExeFile) override;
  void LogEndSuccess(const std::wstring& Identifier, double ElapsedTime) override;
  void LogEndError(const std::wstring& Identifier, uint32_t Win32ErrorCode) override;
  void LogScriptStart(const std::wstring& Identifier) override;
  void LogScriptCanceled(const std::wstring& Identifier) override;
  void LogScriptEnd(const std::wstring& Identifier, double ElapsedTime) override;

  // Waits at most `TimeoutMs` until every row reported so far is written or given up; true
  // when none is left.
  bool WaitForRows(DWORD TimeoutMs);

private:
  struct TWriter;

  bool CanLog();
  // Checks the row as the insert would and hands it to the writer thread.
  void Write(const std::wstring& Identifier, int32_t EventId, const std::wstring& EventData, int64_t ErrorCode);

  DWORD FRowWaitMs;
  std::wstring FDatabaseFileName;
  std::shared_ptr<ISettings> FSettings;
  std::shared_ptr<IUtility> FUtility;
  // Shared with the writer thread; the thread starts with the first row.
  std::shared_ptr<TWriter> FWriter;
  std::unique_ptr<TWorkerThread> FWriterThread;
};

// The box that tells the user that rows of a run are missing from the log.
void ShowLogFailure(IUtility& Utility, const std::wstring& Reason);

// Text lines in the activity log (UTF-8, CR LF) while logging is enabled.
class TConfigDefaultLogger : public IConfigLogger {
public:
  TConfigDefaultLogger(std::shared_ptr<ISettings> Settings, std::shared_ptr<IUtility> Utility);

  void LogStart(const std::wstring& Identifier, const std::wstring& ExeFile) override;
  void LogEndSuccess(const std::wstring& Identifier, double ElapsedTime) override;
  void LogEndError(const std::wstring& Identifier, uint32_t Win32ErrorCode) override;
  void LogScriptStart(const std::wstring& Identifier) override;
  void LogScriptCanceled(const std::wstring& Identifier) override;
  void LogScriptEnd(const std::wstring& Identifier, double ElapsedTime) override;

  // Appends the lines; a missing file is created with a byte-order mark.
  void LogToMainLog(const TStringArray& Values);

private:
  std::shared_ptr<ISettings> FSettings;
  std::shared_ptr<IUtility> FUtility;
};

class TConfigNullLogger : public IConfigLogger {
public:
  void LogStart(const std::wstring&, const std::wstring&) override {}
  void LogEndSuccess(const std::wstring&, double) override {}
  void LogEndError(const std::wstring&, uint32_t) override {}
  void LogScriptStart(const std::wstring&) override {}
  void LogScriptCanceled(const std::wstring&) override {}
  void LogScriptEnd(const std::wstring&, double) override {}
};
