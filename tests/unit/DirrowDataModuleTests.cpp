/*
 * Tests TLogDataModule, which opens the log database named by the settings and hands out a
 * TLogConnection to it. The fixture registers the test's TFakeSettings in GlobalContainer before
 * building it. It also routes Application().OnException into Errors, so failures that the module
 * reports instead of throwing can be checked; TearDown undoes both. AddRun writes rows through a
 * TTrysilDatabase, the way the launcher does. The tests then check when the module's connection
 * opens, how a bad file is reported, how a closed connection behaves, and that each statement is
 * committed as it runs.
 */
#include <gtest/gtest.h>

#include <exception>
#include <vector>

#include "Container.h"
#include "DataModule.h"
#include "FakeSettings.h"
#include "FileIO.h"
#include "Forms.h"

namespace {

class LogDataModuleTest : public testing::Test {
protected:
  void SetUp() override {
    // The delegate captures the shared_ptr by value, so every time ISettings is resolved it yields
    // this test's Settings. The registration has to come before Build.
    GlobalContainer().RegisterDelegate<ISettings>([settings = Settings] { return settings; });
    GlobalContainer().Build();
    // Reported errors are turned into their message text and kept in Errors.
    Application().OnException = [this](std::exception_ptr error) { Errors.push_back(ExceptionMessage(error)); };
  }
  void TearDown() override {
    // The handler is removed before the container is cleared, so nothing reports into a fixture
    // that is going away.
    Application().OnException = nullptr;
    GlobalContainer().Clear();
  }

  // The only database file the module is expected to open.
  std::wstring DatabaseFile() { return Settings->GetLogDirectory(L"log.db3"); }

  // A log database as the launcher leaves it, with one run of `identifier` and its end.
  int32_t AddRun(TTrysilDatabase& database, const std::wstring& identifier) {
    // Rows are created and inserted through the database's context, as the launcher writes them.
    TTContext& context = *database.getContext();
    TLogEntry& start = context.CreateLogEntry();
    start.SetIdentifier(identifier);
    // Event 1 opens a run. Its data is a JSON array holding the program path, with the backslash
    // escaped twice: once for C++ and once for JSON.
    start.SetEventId(1);
    start.SetStartTime(EncodeDateTime({2024, 5, 6, 7, 8, 9, 0}));
    start.SetEventData(L"[\"C:\\\\job.exe\"]");
    context.Insert(start);
    TLogEntry& end = context.CreateLogEntry();
    // The start row's ID is read after its Insert. Using it as ParentId makes this row part of
    // that run.
    end.SetParentId(start.ID());
    end.SetIdentifier(identifier);
    // Event 5 is the row that ends the script, a minute after the start.
    end.SetEventId(5);
    end.SetStartTime(EncodeDateTime({2024, 5, 6, 7, 9, 0, 0}));
    end.SetEventData(L"[]");
    context.Insert(end);
    // The start row's ID identifies the run, which the delete in a later test relies on.
    return start.ID();
  }

  static int64_t Count(TLogConnection& connection, const std::wstring& identifier) {
    // The identifier is a bound parameter, not text pasted into the SQL.
    auto count = connection.Prepare("SELECT COUNT(*) FROM LogEntry WHERE Identifier = ?");
    // COUNT(*) always yields one row, so a single Step is enough before reading column 0.
    count.Bind(1, identifier).Step();
    return count.ColumnInt64(0);
  }

  // A fresh fake settings object for each test.
  std::shared_ptr<TFakeSettings> Settings = std::make_shared<TFakeSettings>();
  std::vector<std::wstring> Errors;
};

struct TOpenCase {
  const char* Name;
  bool LogEnabled;
  bool DatabaseExists;
};

class OpeningTheConnection : public LogDataModuleTest, public testing::WithParamInterface<TOpenCase> {};

TEST_P(OpeningTheConnection, HappensOnlyWithLoggingOnAndAnExistingDatabase) {
  // Opening a connection through TTrysilDatabase creates the file. The temporary is destroyed at
  // the end of the statement, before the module is built.
  if (GetParam().DatabaseExists) TTrysilDatabase(Settings).getConnection();
  Settings->LogEnabled = GetParam().LogEnabled;
  TLogDataModule module;
  // The connection should be open only in the one case where logging is on and the file is there.
  const bool expected = GetParam().LogEnabled && GetParam().DatabaseExists;
  EXPECT_EQ(module.LogConnection().Connected(), expected);
  // Nothing but the settings' log.db3 is ever opened, and a missing one is not created.
  EXPECT_EQ(module.LogConnection().Database(), expected ? DatabaseFile() : std::wstring());
  // The file's existence is unchanged, so the module never creates a missing database.
  EXPECT_EQ(FileExists(DatabaseFile()), GetParam().DatabaseExists);
  EXPECT_TRUE(Errors.empty());
}

// The generator uses each case's Name as the test name.
INSTANTIATE_TEST_SUITE_P(Cases, OpeningTheConnection,
                         testing::Values(TOpenCase{"LoggingOnDatabaseThere", true, true},
                                         TOpenCase{"LoggingOnNoDatabase", true, false},
                                         TOpenCase{"LoggingOffDatabaseThere", false, true},
                                         TOpenCase{"LoggingOffNoDatabase", false, false}),
                         [](const testing::TestParamInfo<TOpenCase>& test) { return test.param.Name; });

TEST_F(LogDataModuleTest, AFileThatIsNoDatabaseIsReportedAndLeavesTheConnectionClosed) {
  // 4096 bytes of 'x' make a file with content but no database header, so opening it fails.
  WriteFileReplacing(DatabaseFile(), std::string(4096, 'x'));
  TLogDataModule module;
  EXPECT_FALSE(module.LogConnection().Connected());
  // Exactly one error is reported through OnException. Constructing the module did not throw.
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find(L"not a database"), std::wstring::npos) << Errors[0];
}

TEST_F(LogDataModuleTest, AClosedConnectionRefusesStatementsWithAClearError) {
  TLogDataModule module;
  // No database file was made in this test, so the connection stays closed.
  ASSERT_FALSE(module.LogConnection().Connected());
  try {
    module.LogConnection().Prepare("SELECT COUNT(*) FROM LogEntry");
    // Reached only if Prepare did not throw.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(L"The connection to the log database is not open"), std::wstring::npos);
  }
  // Commit on a closed connection does nothing instead of failing.
  EXPECT_NO_THROW(module.LogConnection().Commit());
}

TEST_F(LogDataModuleTest, ReadsWhatTheLauncherWroteAndEveryStatementCommitsAsItExecutes) {
  TTrysilDatabase launcher(Settings);
  // Two runs of two rows each, one run for each identifier.
  const int32_t run = AddRun(launcher, L"job");
  AddRun(launcher, L"other");
  TLogDataModule module;
  TLogConnection& connection = module.LogConnection();
  ASSERT_TRUE(connection.Connected());
  EXPECT_EQ(Count(connection, L"job"), 2);
  // Deletes the start row (ID = run) and its children (ParentId = run), limited to the identifier
  // "job".
  connection.Prepare("DELETE FROM LogEntry WHERE Identifier = ? AND (ID = ? OR ParentId = ?)")
      .Bind(1, std::wstring(L"job"))
      .Bind(2, int64_t{run})
      .Bind(3, int64_t{run})
      .Execute();
  // Another program sees the deletion at once, before any commit.
  auto seen = launcher.getConnection()->Prepare("SELECT COUNT(*) FROM LogEntry");
  // The launcher's own connection sees only the two rows of "other", so the delete was committed
  // when it ran.
  ASSERT_TRUE(seen.Step());
  EXPECT_EQ(seen.ColumnInt64(0), 2);
  // Commit with nothing pending does not throw.
  EXPECT_NO_THROW(connection.Commit());
  // The other run is left whole.
  EXPECT_EQ(Count(connection, L"other"), 2);
}

TEST_F(LogDataModuleTest, CommitEndsATransactionLeftOpen) {
  TTrysilDatabase launcher(Settings);
  AddRun(launcher, L"job");
  TLogDataModule module;
  TLogConnection& connection = module.LogConnection();
  // An explicit BEGIN opens a transaction that the following Execute does not end.
  connection.Prepare("BEGIN").Execute();
  connection.Prepare("DELETE FROM LogEntry").Execute();
  const auto others = [&] {
    auto count = launcher.getConnection()->Prepare("SELECT COUNT(*) FROM LogEntry");
    count.Step();
    return count.ColumnInt64(0);
  };
  // The launcher still sees both rows, because the delete sits in the open transaction.
  EXPECT_EQ(others(), 2);
  connection.Commit();
  // Commit ends that transaction, so the delete now shows.
  EXPECT_EQ(others(), 0);
}

}  // namespace
