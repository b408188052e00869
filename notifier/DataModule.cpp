/*
 * Holds the notifier's one log connection. The module's constructor resolves the settings and,
 * through the guarded DataModuleCreate, opens the connection only when logging is on and the
 * database file exists. TLogConnection sets its connection and file name together, and only after
 * the schema read succeeded, so Connected and Database never disagree.
 */
#include "DataModule.h"

#include <sqlite3.h>

#include "Application.h"
#include "Container.h"
#include "FileIO.h"
#include "GnuGetText.h"

std::unique_ptr<TLogDataModule> LogDataModule;

namespace {
const wchar_t* const DatabaseFileName = L"log.db3";
}

void TLogConnection::Open(const std::wstring& DatabaseFile) {
  auto connection = std::make_unique<TTSQLiteConnection>(DatabaseFile);
  connection->Execute("SELECT COUNT(*) FROM sqlite_master;");
  // The member is replaced only after the schema read passed, so an Open that throws leaves any
  // earlier connection and file name as they were.
  FConnection = std::move(connection);
  FDatabase = DatabaseFile;
}

TTStatement TLogConnection::Prepare(const char* Sql) {
  if (!FConnection) throw EDatabaseError(SQLITE_MISUSE, Tr(L"The connection to the log database is not open"));
  return FConnection->Prepare(Sql);
}

void TLogConnection::Commit() {
  if (FConnection && FConnection->InTransaction()) FConnection->Execute("COMMIT;");
}

TLogDataModule::TLogDataModule() {
  CallGuarded([this] { DataModuleCreate(); });
}

void TLogDataModule::DataModuleCreate() {
  FSettings = GlobalContainer().Resolve<ISettings>();
  // Only an existing database is opened: a missing one is left for the launcher to create.
  if (FSettings->GetLogEnabled() && FileExists(FSettings->GetLogDirectory(DatabaseFileName))) ConfigureConnection();
}

void TLogDataModule::ConfigureConnection() { FLogConnection.Open(FSettings->GetLogDirectory(DatabaseFileName)); }
