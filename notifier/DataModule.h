#pragma once
// The notifier's data module: its own connection to the log database, through which the
// run-history window reads and prunes runs with plain SQL statements.
#include <memory>
#include <string>

#include "Quorvel.Database.h"

// Closed and without a database until opened. Once open it stays in SQLite's autocommit mode,
// so every statement commits as it executes.
class TLogConnection {
public:
  // Opens the database file and reads its schema, so that a file that is no database fails
  // here and not at the first query.
  void Open(const std::wstring& DatabaseFile);
  bool Connected() const { return FConnection != nullptr; }
  // The file opened; empty while closed.
  const std::wstring& Database() const { return FDatabase; }
  // A statement for the open connection; raises while the connection is closed.
  TTStatement Prepare(const char* Sql);
  // Commits a transaction left open; in autocommit mode there is none and nothing happens.
  void Commit();

private:
  std::wstring FDatabase;
  std::unique_ptr<TTSQLiteConnection> FConnection;
};

class TLogDataModule {
public:
  // Resolves the settings from the global container and opens the connection on the settings'
  // log.db3 when logging is on and the file exists. An error on the way is shown by the
  // application's error handler and leaves the connection closed.
  TLogDataModule();
  TLogDataModule(const TLogDataModule&) = delete;
  TLogDataModule& operator=(const TLogDataModule&) = delete;

  TLogConnection& LogConnection() { return FLogConnection; }

private:
  void DataModuleCreate();
  void ConfigureConnection();

  std::shared_ptr<ISettings> FSettings;
  TLogConnection FLogConnection;
};

// The program's one data module, from its creation at start-up until the program ends.
extern std::unique_ptr<TLogDataModule> LogDataModule;
