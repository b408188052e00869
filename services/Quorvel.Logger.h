#pragma once
// The run loggers: each job run reports its six events to one of them. The database logger
// is the one every run uses; the activity-log and null loggers are registered beside it.
#include <memory>
#include <mutex>
#include <vector>

#include "Quorvel.Database.h"
#include "Quorvel.Interfaces.Log.h"
#include "Quorvel.Interfaces.Settings.h"
#include "Quorvel.Interfaces.Utility.h"
#include "Quorvel.LogText.h"
#include "WorkerThread.h"

// The rows of one run on their way to the file (Quorvel.Logger.cpp).
struct TLogRowWriter;

// Why rows of a run are missing from the log, and whether others of the run are in it.
struct TLogLoss {
  std::wstring Reason;
  bool PartOfRun = false;
  // The configuration whose skip the lost row was; empty for a run's rows.
  std::wstring Skipped;
};

// One row of log.db3 per event while logging is enabled; the rows of a run carry the ID of
// its start row as ParentId. The rows are written in order by a thread that the program's log
// writers own (TLogWriters), so that neither an event nor the logger's end waits for the file.
// A row is tried for `RowWaitMs` (DefaultRowWaitMs: ten seconds) from the moment its event was
// reported, through another program's lock and through failures a retry can cure (a full disk,
// an I/O error, a file that cannot be opened for a moment). A row that misses its wait is kept
// and tried again every quarter of a second, also after the logger has gone, and at the run's
// next row's turn; it is written with its own StartTime as soon as the file can be written
// again, before the rows after it, so that a late start row still opens its run. Rows are lost
// only when the program's end step has given them their last try. The run's lost rows are
// reported once ("The run could not be recorded in the log", or "Part of the run ..." when
// some of its rows are in the file; a skip's lost row as "The skip of <configuration> ...").
class TConfigDatabaseLogger : public IConfigLogger {
public:
  static constexpr DWORD DefaultRowWaitMs = DatabaseBusyTimeoutMs;

  TConfigDatabaseLogger(std::shared_ptr<ITrysilDatabase> TrysilDatabase, std::shared_ptr<ISettings> Settings,
                        std::shared_ptr<IUtility> Utility, DWORD RowWaitMs = DefaultRowWaitMs);
  TConfigDatabaseLogger(const TConfigDatabaseLogger&) = delete;
  TConfigDatabaseLogger& operator=(const TConfigDatabaseLogger&) = delete;
  // Tells the writer that no row follows; does not wait. The rows still waiting are written by
  // the program's log writers: the rows of a run outlive the window that ran it.
  ~TConfigDatabaseLogger() override;

  void LogStart(const std::wstring& Identifier, const std::wstring& ExeFile) override;
  void LogEndSuccess(const std::wstring& Identifier, double ElapsedTime) override;
  void LogEndError(const std::wstring& Identifier, uint32_t Win32ErrorCode) override;
  void LogScriptStart(const std::wstring& Identifier) override;
  void LogScriptCanceled(const std::wstring& Identifier) override;
  void LogScriptEnd(const std::wstring& Identifier, double ElapsedTime) override;
  // A run skipped by the user (event 7): a row of its own, in no run, with `Text` as it stands.
  void LogSkipped(const std::wstring& Identifier, const std::wstring& Text);

  // Waits at most `TimeoutMs` until every row reported so far is written, or has missed its
  // wait and is kept for the run's next row; true when none is left.
  bool WaitForRows(DWORD TimeoutMs);

private:
  bool CanLog();
  // Checks the row as the insert would and hands it to the writer thread.
  void Write(const std::wstring& Identifier, int32_t EventId, const std::wstring& EventData, int64_t ErrorCode);

  DWORD FRowWaitMs;
  std::wstring FDatabaseFileName;
  std::shared_ptr<ISettings> FSettings;
  std::shared_ptr<IUtility> FUtility;
  // Shared with its thread, which starts with the first row.
  std::shared_ptr<TLogRowWriter> FWriter;
  bool FWriterStarted = false;
};

// The writer threads of every database logger of the program. A thread outlives its logger
// until the run's rows are written or lost; it ends by itself then and is joined by the next
// start or by Finish. Its waits for the file are bounded by the rows' own waits, and its tries
// of the rows that missed them by the program's end step; its cancel event says that no row of
// its run follows.
class TLogWriters {
public:
  // The program's one owner. It is made after the application object, so that it goes first.
  static TLogWriters& Program();
  TLogWriters(const TLogWriters&) = delete;
  TLogWriters& operator=(const TLogWriters&) = delete;
  // Ends the threads as Finish does, without telling anyone.
  ~TLogWriters();

  void Start(const std::shared_ptr<TLogRowWriter>& Writer);
  // No row of this writer's run follows: its thread ends once each row is written or lost.
  void Release(const TLogRowWriter& Writer);
  // No row follows anywhere: every thread ends once its rows are written or lost. Does not wait.
  void ReleaseAll();
  // The program's end: no row follows anywhere, and the rows that missed their wait get their
  // last try. Waits until every run's rows are written or lost, at most until the last row's
  // wait is over (and a short margin), then tells the user
  // of each run that lost rows, with a box. From then on no writer hands anything to the
  // window's thread. On the main thread; runs a message loop while a box is shown.
  void Finish();

private:
  TLogWriters();
  struct TEntry {
    std::shared_ptr<TLogRowWriter> Writer;
    std::unique_ptr<TWorkerThread> Thread;
  };
  struct TLoss {
    std::shared_ptr<IUtility> Utility;
    TLogLoss Loss;
  };
  // Stops every thread, bounded, and cuts every hand-over to the window's thread; gives the
  // losses that no box has told yet.
  std::vector<TLoss> StopAll();

  std::mutex FLock;
  std::vector<TEntry> FEntries;
};

// The box that tells the user that rows of a run are missing from the log: the whole run, or
// only part of it when some of its rows were written; or that a skip is.
void ShowLogFailure(IUtility& Utility, const TLogLoss& Loss);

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
