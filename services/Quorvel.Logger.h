#pragma once
// The run loggers: each job run reports its six events to one of them. The database logger
// is the one every run uses; the activity-log and null loggers are registered beside it.
#include <memory>

#include "Quorvel.Interfaces.h"
#include "Quorvel.LogText.h"

// One row of log.db3 per event while logging is enabled; the rows of a run carry the ID of
// its start row as ParentId.
class TConfigDatabaseLogger : public IConfigLogger {
public:
  TConfigDatabaseLogger(std::shared_ptr<ITrysilDatabase> TrysilDatabase, std::shared_ptr<ISettings> Settings,
                        std::shared_ptr<IUtility> Utility);

  void LogStart(const std::wstring& Identifier, const std::wstring& ExeFile) override;
  void LogEndSuccess(const std::wstring& Identifier, double ElapsedTime) override;
  void LogEndError(const std::wstring& Identifier, uint32_t Win32ErrorCode) override;
  void LogScriptStart(const std::wstring& Identifier) override;
  void LogScriptCanceled(const std::wstring& Identifier) override;
  void LogScriptEnd(const std::wstring& Identifier, double ElapsedTime) override;

private:
  bool CanLog();
  void CreateLogTable();
  // Inserts one row of this run and returns its ID.
  int32_t Write(const std::wstring& Identifier, int32_t EventId, int64_t ParentId, const std::wstring& EventData,
                int64_t ErrorCode);

  int64_t FParentId = 0;
  bool FWriteFailed = false;  // a row of this logger's run could not be written
  std::wstring FDatabaseFileName;
  std::shared_ptr<ITrysilDatabase> FDatabase;
  std::shared_ptr<ISettings> FSettings;
  std::shared_ptr<IUtility> FUtility;
};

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
