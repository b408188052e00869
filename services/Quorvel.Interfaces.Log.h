/*
 * Two interfaces: one hands out the database's context and connection, the other records each step
 * of a job run, for both its program and its script, keyed by the job's identifier.
 */
#pragma once
// The log database and the loggers of a run's events.
#include <cstdint>
#include <string>

// Declared only by name: the interfaces pass pointers alone, so this header needs none of the
// database's headers.
class TTContext;

class TTSQLiteConnection;

class ITrysilDatabase {
public:
  virtual ~ITrysilDatabase() = default;
  virtual TTContext* getContext() = 0;
  virtual TTSQLiteConnection* getConnection() = 0;
};

class IConfigLogger {
public:
  virtual ~IConfigLogger() = default;
  virtual void LogStart(const std::wstring& Identifier, const std::wstring& ExeFile) = 0;
  virtual void LogEndSuccess(const std::wstring& Identifier, double ElapsedTime) = 0;
  virtual void LogEndError(const std::wstring& Identifier, uint32_t Win32ErrorCode) = 0;
  virtual void LogScriptStart(const std::wstring& Identifier) = 0;
  virtual void LogScriptCanceled(const std::wstring& Identifier) = 0;
  virtual void LogScriptEnd(const std::wstring& Identifier, double ElapsedTime) = 0;
};
