/*
 * Tests the log database service. It opens its SQLite file only on first use, in the settings' log
 * folder, and makes the LogEntry table and its indexes only in a new file. Its context inserts
 * rows with IDs above the largest one, keeps one object per ID and refuses invalid rows. It writes
 * a run's rows only while that run's start row is still there. Other cases cover failed opens,
 * unreadable data, sharing the file with other connections and processes, and the container's
 * singleton.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Container.h"
#include "FakeSettings.h"
#include "Quorvel.Database.h"
#include "TextConv.h"
#include "Win32.h"

namespace {

// Each test gets its own fake settings and a service over them. The log file does not exist when a
// test starts, as the first-use test checks.
class Database : public testing::Test {
protected:
  std::shared_ptr<TFakeSettings> Settings = std::make_shared<TFakeSettings>();
  std::shared_ptr<TTrysilDatabase> Service = std::make_shared<TTrysilDatabase>(Settings);

  std::wstring FileName() { return Settings->GetLogDirectory(L"log.db3"); }

  // Inserts a minimal valid row with event 1. The context creates the entry and it is returned by
  // reference.
  TLogEntry& Add(const std::wstring& identifier, TDateTime startTime = EncodeDateTime({2024, 5, 6, 7, 8, 9, 10})) {
    TTContext& context = *Service->getContext();
    TLogEntry& entry = context.CreateLogEntry();
    entry.SetIdentifier(identifier);
    entry.SetEventId(1);
    entry.SetStartTime(startTime);
    entry.SetEventData(L"[]");
    context.Insert(entry);
    return entry;
  }

  // Runs a query that must give a row, and returns its first column.
  int64_t Scalar(const char* sql) {
    auto statement = Service->getConnection()->Prepare(sql);
    EXPECT_TRUE(statement.Step());
    return statement.ColumnInt64(0);
  }

  // The IDs of all rows, as the context reads them.
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (const TLogEntry* entry : Service->getContext()->SelectAll()) ids.push_back(entry->ID());
    return ids;
  }
};

bool FileExists(const std::wstring& name) { return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// The constructor must throw, and FAIL runs only if it does not.
TEST_F(Database, RejectsMissingSettings) {
  try {
    TTrysilDatabase database(nullptr);
    FAIL();
  } catch (const EArgumentNullException& e) {
    EXPECT_EQ(e.ParameterName(), L"Settings");
  }
}

// Constructing the service leaves the file absent. The first getConnection creates it, and later
// calls return the same connection and the same context.
TEST_F(Database, OpensNothingUntilFirstUseThenOnce) {
  EXPECT_FALSE(FileExists(FileName()));
  TTSQLiteConnection* connection = Service->getConnection();
  EXPECT_TRUE(FileExists(FileName()));
  EXPECT_EQ(Service->getConnection(), connection);
  EXPECT_EQ(Service->getContext(), Service->getContext());
}

// Only one table may exist. The index query keeps only indexes with SQL text, which leaves out the
// one SQLite makes for the primary key.
TEST_F(Database, FreshFileGetsTheTableAndID1) {
  auto schema = Service->getConnection()->Prepare("SELECT sql FROM sqlite_master WHERE type = 'table'");
  ASSERT_TRUE(schema.Step());
  EXPECT_EQ(schema.ColumnText(0),
            L"CREATE TABLE LogEntry(ID INT NOT NULL,ParentId BIGINT NOT NULL,Identifier NVARCHAR(255) NOT "
            L"NULL,EventId INT NOT NULL,StartTime DATETIME NOT NULL,EventData TEXT NOT NULL,ErrorCode BIGINT NOT "
            L"NULL,VersionID INT NOT NULL,PRIMARY KEY (ID))");
  EXPECT_FALSE(schema.Step()) << "one table only";
  // With the indexes by which the notifier seeks an identifier's runs and the history window a
  // run's rows and its mark, made while they cost nothing.
  auto indexes = Service->getConnection()->Prepare(
      "SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");
  ASSERT_TRUE(indexes.Step());
  EXPECT_EQ(indexes.ColumnText(0), L"CREATE INDEX LogEntryIdentifier ON LogEntry(Identifier, EventId, StartTime)");
  ASSERT_TRUE(indexes.Step());
  EXPECT_EQ(indexes.ColumnText(0), L"CREATE INDEX LogEntryRun ON LogEntry(Identifier, ParentId, Id, StartTime)");
  ASSERT_TRUE(indexes.Step());
  // The third index is partial and covers events 3 to 7 only.
  EXPECT_EQ(indexes.ColumnText(0),
            L"CREATE INDEX LogEntryRunEvent ON LogEntry(Identifier, ParentId, EventId, ErrorCode, StartTime) WHERE "
            L"EventId BETWEEN 3 AND 7");
  EXPECT_FALSE(indexes.Step()) << "these three only";
  // The first ID in an empty table is 1.
  EXPECT_EQ(Add(L"nightly").ID(), 1);
}

// Indexing years of rows would hold the write lock longer than another launcher waits.
TEST_F(Database, AnExistingTableIsNotIndexedWhenOpened) {
  {
    // The table is made by a bare connection, as an older file holds it, and that connection is
    // closed before the service opens the file.
    TTSQLiteConnection older(FileName());
    older.Execute(LogEntryTableStatement);
  }
  Add(L"nightly");
  // Adding the row opens the file through the service, yet no index appears.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 0);
}

// After 8 to 10 are deleted the largest left is 7, so the next ID is 8. After 3 is deleted the
// largest is still 8, so 9 follows. Every ID equals its ROWID.
TEST_F(Database, IdsAreOneAboveTheLargestRowIdAlsoAfterDeletions) {
  for (int i = 0; i < 10; ++i) Add(L"nightly");
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  Service->getConnection()->Prepare("DELETE FROM LogEntry WHERE ID >= ?").Bind(1, 8).Execute();
  EXPECT_EQ(Add(L"nightly").ID(), 8);
  Service->getConnection()->Prepare("DELETE FROM LogEntry WHERE ID = ?").Bind(1, 3).Execute();
  EXPECT_EQ(Add(L"nightly").ID(), 9) << "a hole below the largest ID is not filled";
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LogEntry WHERE ID <> ROWID"), 0);
}

// Insert with a minimum of 5 after ID 1 gives 5 rather than 2. The next plain insert gives 6,
// because the drawn ID was stored as the ROWID too.
TEST_F(Database, AnIdIsDrawnAtLeastAtTheMinimumAndAsTheRowIdSoThatTheNextDrawIsAboveIt) {
  Add(L"nightly");
  TLogEntry& entry = Service->getContext()->CreateLogEntry();
  entry.SetIdentifier(L"nightly");
  entry.SetEventId(2);
  entry.SetStartTime(EncodeDateTime({2024, 5, 6, 7, 8, 9, 10}));
  entry.SetEventData(L"[]");
  Service->getContext()->Insert(entry, 5);
  EXPECT_EQ(entry.ID(), 5);
  EXPECT_EQ(Add(L"nightly").ID(), 6);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LogEntry WHERE ID <> ROWID"), 0);
}

// A run's start row deleted while the run goes on (the notifier's history deletes it): its later
// rows must neither point to a row that is their own (the deleted start row's ID drawn again for
// the next of them) nor to another run's start row that was given that ID.
class RunRows : public Database {
protected:
  // Builds a row of the same job, not yet inserted, with the given event and dated after Add's
  // default start.
  TLogEntry& Step(int32_t eventId) {
    TLogEntry& entry = Service->getContext()->CreateLogEntry();
    entry.SetIdentifier(L"nightly");
    entry.SetEventId(eventId);
    entry.SetStartTime(EncodeDateTime({2024, 5, 6, 7, 9, 0, 0}));
    entry.SetEventData(L"[]");
    return entry;
  }

  // Deletes the start row together with every row whose ParentId is its ID.
  void DeleteRun(const TLogEntry& start) {
    Service->getConnection()
        ->Prepare("DELETE FROM LogEntry WHERE ID = ?1 OR ParentId = ?1")
        .Bind(1, start.ID())
        .Execute();
  }
};

// Another job's row takes ID 2, so the run's step draws 3 and still points to its start row, ID 1.
TEST_F(RunRows, PointToTheirStartRowWithIdsAboveIt) {
  const TLogEntry& start = Add(L"nightly");
  Add(L"other");
  TLogEntry& step = Step(2);
  ASSERT_TRUE(Service->getContext()->InsertIntoRun(step, start));
  EXPECT_EQ(step.ID(), 3);
  EXPECT_EQ(step.ParentId(), start.ID());
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));
}

// With the start row gone, InsertIntoRun returns false and the table stays empty.
TEST_F(RunRows, OfADeletedRunAreNotWritten) {
  const TLogEntry& start = Add(L"nightly");
  DeleteRun(start);
  EXPECT_FALSE(Service->getContext()->InsertIntoRun(Step(2), start));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LogEntry"), 0);
}

// Start row 1 and step 2 are deleted together, so the empty table gives the next Add ID 1 again.
// That row has the same identifier but a later start time.
TEST_F(RunRows, OfADeletedRunDoNotJoinTheRunThatDrewItsStartRowsId) {
  const TLogEntry& start = Add(L"nightly");
  TLogEntry& firstStep = Step(2);
  ASSERT_TRUE(Service->getContext()->InsertIntoRun(firstStep, start));
  DeleteRun(start);
  // Another launcher's run of the same job, started a minute later, draws ID 1 again.
  const TLogEntry& other = Add(L"nightly", EncodeDateTime({2024, 5, 6, 7, 9, 9, 10}));
  ASSERT_EQ(other.ID(), start.ID());
  // The old start object still has ID 1, yet the step is refused because the row with that ID
  // belongs to another run. Only that run's row remains.
  EXPECT_FALSE(Service->getContext()->InsertIntoRun(Step(4), start));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LogEntry"), 1);
}

// A row at INT32_MAX leaves no 32-bit ID above it, so Add throws and writes nothing rather than
// wrapping.
TEST_F(Database, IdsNeverWrapToNegative) {
  Service->getConnection()
      ->Prepare(
          "INSERT INTO LogEntry(ROWID,ID,ParentId,Identifier,EventId,StartTime,EventData,ErrorCode,VersionID) "
          "VALUES(?,?,0,'x',1,'2024-01-01 00:00:00.000','[]',0,0)")
      .Bind(1, INT32_MAX)
      .Bind(2, INT32_MAX)
      .Execute();
  EXPECT_THROW(Add(L"nightly"), EDatabaseError);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LogEntry"), 1);
}

// The log folder's name has non-ASCII letters, and the connection must still create the file
// inside it.
TEST_F(Database, AFolderWithNonAsciiCharactersWorks) {
  const std::wstring folder = Settings->GetLogDirectory(L"B\u00e4r \u00d6l");
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  {
    TTSQLiteConnection connection(folder + L"\\log.db3");
    connection.Execute(LogEntryTableStatement);
  }
  EXPECT_TRUE(FileExists(folder + L"\\log.db3"));
}

// A ParentId above 32 bits and an ErrorCode of 0xFFFFFFFF must come back whole from the BIGINT
// columns. The identifier holds quotes and an umlaut, and the event data holds backslashes.
TEST_F(Database, RowsReadBackWithEveryColumn) {
  TTContext& context = *Service->getContext();
  TLogEntry& entry = context.CreateLogEntry();
  entry.SetParentId(0x1'0000'0001);
  entry.SetIdentifier(L"B\u00e4ckup \"1\"");
  entry.SetEventId(3);
  entry.SetStartTime(EncodeDateTime({2024, 12, 31, 23, 59, 58, 123}));
  entry.SetEventData(L"[\"C:\\\\x\"]");
  entry.SetErrorCode(0xFFFFFFFF);
  context.Insert(entry);

  // A second context over the same file sees the stored values, not the object above.
  TTContext reader(*Service->getConnection());
  // A new context has none of the first context's objects, so it builds fresh ones from the stored
  // rows.
  const auto rows = reader.SelectAll();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0], &entry);
  EXPECT_EQ(rows[0]->ID(), 1);
  EXPECT_EQ(rows[0]->ParentId(), 0x1'0000'0001);
  EXPECT_EQ(rows[0]->Identifier(), L"B\u00e4ckup \"1\"");
  EXPECT_EQ(rows[0]->EventId(), 3);
  EXPECT_EQ(DateTimeToStorageText(rows[0]->StartTime()), L"2024-12-31 23:59:58.123");
  EXPECT_EQ(rows[0]->EventData(), L"[\"C:\\\\x\"]");
  EXPECT_EQ(rows[0]->ErrorCode(), 0xFFFFFFFF);
  EXPECT_EQ(rows[0]->VersionID(), 0);
  // StartTime is stored as text with milliseconds, as typeof confirms.
  auto stored = Service->getConnection()->Prepare("SELECT StartTime, typeof(StartTime) FROM LogEntry");
  ASSERT_TRUE(stored.Step());
  EXPECT_EQ(stored.ColumnText(0), L"2024-12-31 23:59:58.123");
  EXPECT_EQ(stored.ColumnText(1), L"text");
}

// After the row is deleted and another context reuses ID 1, SelectAll returns the same object, now
// holding the new row's identifier.
TEST_F(Database, SelectKeepsOneObjectPerIdAndShowsTheCurrentRow) {
  TLogEntry& inserted = Add(L"first");
  auto rows = Service->getContext()->SelectAll();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], &inserted);
  // Another program deletes the row and the ID is given out again.
  Service->getConnection()->Prepare("DELETE FROM LogEntry WHERE ID = ?").Bind(1, 1).Execute();
  TTContext other(*Service->getConnection());
  TLogEntry& replacement = other.CreateLogEntry();
  replacement.SetIdentifier(L"second");
  replacement.SetStartTime(1);
  replacement.SetEventData(L"x");
  other.Insert(replacement);
  rows = Service->getContext()->SelectAll();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], &inserted);
  EXPECT_EQ(rows[0]->Identifier(), L"second");
}

// Rows are added out of order. Text of this fixed form sorts as time, so the query gives 2 (in
// 2023), 4 (a millisecond before midnight on 9 January) and 1 (equal to the bound), and leaves out
// 3.
TEST_F(Database, StartTimeComparesInSqlAsTime) {
  Add(L"a", EncodeDateTime({2024, 1, 10, 9, 0, 0, 0}));
  Add(L"a", EncodeDateTime({2023, 12, 31, 23, 0, 0, 0}));
  Add(L"a", EncodeDateTime({2024, 1, 10, 10, 0, 0, 0}));
  Add(L"a", EncodeDateTime({2024, 1, 9, 23, 59, 59, 999}));
  auto older = Service->getConnection()->Prepare("SELECT ID FROM LogEntry WHERE StartTime <= ? ORDER BY StartTime");
  older.Bind(1, DateTimeToStorageText(EncodeDateTime({2024, 1, 10, 9, 0, 0, 0})));
  std::vector<int64_t> ids;
  while (older.Step()) ids.push_back(older.ColumnInt64(0));
  EXPECT_EQ(ids, (std::vector<int64_t>{2, 4, 1}));
}

// Matching is case-sensitive, and the identifier is bound as a value. The quoted OR text therefore
// matches only the row that holds it word for word.
TEST_F(Database, CountByIdentifierMatchesExactlyAndBindsTheValue) {
  Add(L"nightly");
  Add(L"nightly");
  Add(L"Nightly");
  Add(L"x\" OR \"1\"=\"1");
  TTContext& context = *Service->getContext();
  EXPECT_EQ(context.CountByIdentifier(L"nightly"), 2);
  EXPECT_EQ(context.CountByIdentifier(L"NIGHTLY"), 0);
  EXPECT_EQ(context.CountByIdentifier(L"\" OR \"1\"=\"1"), 0);
  EXPECT_EQ(context.CountByIdentifier(L"x\" OR \"1\"=\"1"), 1);
}

// One row check: a name for the case, the values set on the entry and whether Insert accepts them.
struct RowCheckCase {
  const char* Name;
  std::wstring Identifier;
  TDateTime StartTime;
  std::wstring EventData;
  bool Accepted;
};

class RowChecks : public Database, public testing::WithParamInterface<RowCheckCase> {};

// The other columns keep their defaults. A refused row throws ELogEntryInvalid, keeps ID 0, writes
// nothing and leaves no transaction open.
TEST_P(RowChecks, InvalidRowsAreRefusedAndNothingIsWritten) {
  TTContext& context = *Service->getContext();
  TLogEntry& entry = context.CreateLogEntry();
  entry.SetIdentifier(GetParam().Identifier);
  entry.SetStartTime(GetParam().StartTime);
  entry.SetEventData(GetParam().EventData);
  if (GetParam().Accepted) {
    context.Insert(entry);
    EXPECT_EQ(entry.ID(), 1);
  } else {
    EXPECT_THROW(context.Insert(entry), ELogEntryInvalid);
    EXPECT_EQ(entry.ID(), 0);
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LogEntry"), GetParam().Accepted ? 1 : 0);
  EXPECT_FALSE(Service->getConnection()->InTransaction());
}

// Identifiers may have 1 to 255 characters, matching the NVARCHAR(255) column. A start time of 0
// and empty event data are refused.
INSTANTIATE_TEST_SUITE_P(Cases, RowChecks,
                         testing::Values(RowCheckCase{"Valid", L"nightly", 1.5, L"[]", true},
                                         RowCheckCase{"Identifier255", std::wstring(255, L'i'), 1.5, L"[]", true},
                                         RowCheckCase{"Identifier256", std::wstring(256, L'i'), 1.5, L"[]", false},
                                         RowCheckCase{"EmptyIdentifier", L"", 1.5, L"[]", false},
                                         RowCheckCase{"NoStartTime", L"nightly", 0, L"[]", false},
                                         RowCheckCase{"EmptyEventData", L"nightly", 1.5, L"", false}),
                         [](const testing::TestParamInfo<RowCheckCase>& test) { return std::string(test.param.Name); });

// Insert works inside a transaction the caller opened and leaves it open, so the caller's rollback
// removes the row.
TEST_F(Database, InsertJoinsATransactionTheCallerOpened) {
  TTSQLiteConnection& connection = *Service->getConnection();
  connection.Execute("BEGIN IMMEDIATE;");
  Add(L"nightly");
  EXPECT_TRUE(connection.InTransaction());
  connection.Execute("ROLLBACK;");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LogEntry"), 0);
}

// The service's connection is opened first, so the file and its table exist before the other
// connection takes the write lock. Add must then wait about 500 ms for the commit, after which it
// gets ID 1.
TEST_F(Database, AWriterWaitsForAnotherProgramsLock) {
  Service->getConnection();
  TTSQLiteConnection other(FileName());
  other.Execute("BEGIN IMMEDIATE;");
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    other.Execute("COMMIT;");
  });
  EXPECT_EQ(Add(L"nightly").ID(), 1);
  release.join();
}

// A folder at the file's path makes every open fail. The failure is not kept, so once the folder
// is removed the next use opens the file.
TEST_F(Database, AFileThatCannotBeOpenedRaisesAndALaterCallTriesAgain) {
  ASSERT_TRUE(::CreateDirectoryW(FileName().c_str(), nullptr));
  EXPECT_THROW(Service->getConnection(), EDatabaseError);
  EXPECT_THROW(Service->getContext(), EDatabaseError);
  ASSERT_TRUE(::RemoveDirectoryW(FileName().c_str()));
  EXPECT_EQ(Add(L"nightly").ID(), 1);
}

// A file that cannot be opened, and what keeps it so while the test runs.
struct TOpenFault {
  // The path the connection is to open.
  std::wstring File;
  // Keeps another program's hold on the file until the fault object goes at the end of the test;
  // it is empty for faults that need no hold.
  TUniqueKernelHandle Holder;
};

// How the fault is made from the log file's place (an ill-made log folder, another program), and
// the reason its message must give.
struct OpenFaultCase {
  const char* Name;
  std::function<TOpenFault(const std::wstring& file)> Make;
  std::function<std::wstring()> Reason;
};

class OpenFault : public Database, public testing::WithParamInterface<OpenFaultCase> {};

// 14 is SQLite's cannot-open result, taken from the low byte because extended codes add bits above
// it. The message must quote the file, give the case's reason and end with the code.
TEST_P(OpenFault, TheMessageNamesTheRealReason) {
  const TOpenFault fault = GetParam().Make(FileName());
  try {
    TTSQLiteConnection connection(fault.File);
    FAIL() << "opened";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.ResultCode() & 0xFF, 14);
    EXPECT_NE(error.Message().find(L"\"" + fault.File + L"\": " + GetParam().Reason() + L" (14)"), std::wstring::npos)
        << WideToUtf8(error.Message());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OpenFault,
    testing::Values(
        OpenFaultCase{"AFolderInPlaceOfTheFile",
                      [](const std::wstring& file) {
                        // The file's own path is made a folder.
                        EXPECT_TRUE(::CreateDirectoryW(file.c_str(), nullptr));
                        return TOpenFault{file, {}};
                      },
                      [] { return std::wstring(L"it is a folder, not a file"); }},
        OpenFaultCase{
            "AFileHeldByAnotherProgram",
            [](const std::wstring& file) {
              // Created and held as a program that does not share its file holds it.
              TOpenFault fault{file,
                               TUniqueKernelHandle(::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))};
              // The handle was opened with share mode 0, so the connection's open fails with a
              // sharing violation while it lives.
              EXPECT_TRUE(fault.Holder);
              return fault;
            },
            [] { return L"unable to open database file: " + SystemErrorMessageWithCode(ERROR_SHARING_VIOLATION); }},
        OpenFaultCase{
            "AMissingFolder",
            [](const std::wstring& file) {
              // The file name is replaced by a path through a folder that does not exist in the
              // log folder, which gives path not found.
              return TOpenFault{file.substr(0, file.rfind(L'\\')) + L"\\missing\\log.db3", {}};
            },
            [] { return L"unable to open database file: " + SystemErrorMessageWithCode(ERROR_PATH_NOT_FOUND); }}),
    [](const testing::TestParamInfo<OpenFaultCase>& test) { return std::string(test.param.Name); });

// The file holds plain text instead of a database. Its handle is closed before the service opens
// the file, because it was opened without sharing.
TEST_F(Database, ABrokenFileRaisesADatabaseError) {
  TUniqueKernelHandle file(
      ::CreateFileW(FileName().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  const char garbage[] = "this is not an SQLite database, just some text that is long enough to look at";
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(file.Get(), garbage, sizeof garbage, &written, nullptr));
  file.Reset();
  EXPECT_THROW(Service->getConnection(), EDatabaseError);
}

// A start time not in the stored form makes SelectAll throw rather than give a made-up time.
TEST_F(Database, AnUnreadableStartTimeIsReportedNotGuessed) {
  Add(L"nightly");
  Service->getConnection()->Prepare("UPDATE LogEntry SET StartTime = ?").Bind(1, L"yesterday").Execute();
  EXPECT_THROW(Service->getContext()->SelectAll(), EDateTimeError);
}

// Settings come from a delegate, and the database is registered as a singleton that needs
// ISettings. ResolveDatabase fills GlobalDatabase, a second call keeps the same service and
// ReleaseDatabase empties it. Clear resets the shared container for later tests.
TEST(GlobalDatabase, HoldsTheOneServiceUntilReleased) {
  auto settings = std::make_shared<TFakeSettings>();
  TContainer& container = GlobalContainer();
  container.RegisterDelegate<ISettings>([settings] { return settings; });
  container.RegisterType<ITrysilDatabase, TTrysilDatabase, ISettings>().AsSingleton();
  container.Build();
  ResolveDatabase();
  const auto first = GlobalDatabase;
  ASSERT_TRUE(first);
  ResolveDatabase();
  EXPECT_EQ(GlobalDatabase, first);
  ReleaseDatabase();
  EXPECT_FALSE(GlobalDatabase);
  container.Clear();
}

// Two logwriter processes each insert 500 rows into one file. Counts of 1000 rows and 1000
// distinct IDs, from 1 to 1000, show that no row was lost, no ID repeated and no ID skipped.
TEST(DatabaseConcurrency, TwoProgramsWritingAtOnceLoseNoRow) {
  TFakeSettings settings;
  const std::wstring file = settings.GetLogDirectory(L"log.db3");
  // The event's name carries this process's ID, so separate test runs do not share it.
  const std::wstring gateName = L"QuorvelLogWriterGate" + std::to_wstring(::GetCurrentProcessId());
  // A manual-reset event that starts unset, passed to both writers by name and set only once both
  // have been started.
  TUniqueKernelHandle gate(::CreateEventW(nullptr, TRUE, FALSE, gateName.c_str()));
  ASSERT_TRUE(gate);
  std::vector<TUniqueKernelHandle> processes;
  for (const wchar_t* identifier : {L"first", L"second"}) {
    std::wstring command =
        L"\"" + ExecutableFolder() + L"logwriter.exe\" \"" + file + L"\" 500 " + identifier + L" " + gateName;
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        << "logwriter.exe must be built next to the tests";
    // The thread handle is not needed and is closed at the end of each pass.
    const TUniqueKernelHandle thread(info.hThread);
    processes.emplace_back(info.hProcess);
  }
  ::SetEvent(gate.Get());
  for (auto& process : processes) {
    ASSERT_EQ(::WaitForSingleObject(process.Get(), 120000), WAIT_OBJECT_0);
    // Starts at 1 so that a failed read counts as a failure.
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.Get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
  }
  TTSQLiteConnection connection(file);
  auto check = connection.Prepare(
      "SELECT COUNT(*), COUNT(DISTINCT ID), MIN(ID), MAX(ID), SUM(Identifier = 'first') FROM LogEntry");
  ASSERT_TRUE(check.Step());
  EXPECT_EQ(check.ColumnInt64(0), 1000);
  EXPECT_EQ(check.ColumnInt64(1), 1000);
  EXPECT_EQ(check.ColumnInt64(2), 1);
  EXPECT_EQ(check.ColumnInt64(3), 1000);
  // In SQLite a comparison yields 1 or 0, so the sum counts the first writer's rows.
  EXPECT_EQ(check.ColumnInt64(4), 500);
}
