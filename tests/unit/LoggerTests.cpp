#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "FakeSettings.h"
#include "Format.h"
#include "Quorvel.Database.h"
#include "Quorvel.Logger.h"
#include "Quorvel.TextRules.h"
#include "Quorvel.UtilityFunctions.h"
#include "RecordingUtility.h"
#include "TextConv.h"
#include "Win32.h"
#include "WorkerThread.h"

namespace {

struct TRow {
  int32_t ID;
  int64_t ParentId;
  int32_t EventId;
  std::wstring EventData;
  int64_t ErrorCode;
  bool operator==(const TRow&) const = default;
};

void PrintTo(const TRow& row, std::ostream* out) {
  *out << "(" << row.ID << "," << row.ParentId << "," << row.EventId << "," << WideToUtf8(row.EventData) << ","
       << row.ErrorCode << ")";
}

class Logger : public testing::Test {
protected:
  std::shared_ptr<TFakeSettings> Settings = std::make_shared<TFakeSettings>();
  std::shared_ptr<TTrysilDatabase> Database = std::make_shared<TTrysilDatabase>(Settings);
  std::shared_ptr<IUtility> Utility = std::make_shared<TUtility>(std::make_shared<TErrorHandler>());
  std::shared_ptr<TRecordingUtility> Boxes = std::make_shared<TRecordingUtility>();
  std::shared_ptr<TConfigDatabaseLogger> Log = std::make_shared<TConfigDatabaseLogger>(Database, Settings, Utility);

  std::vector<TRow> Rows() {
    if (Log) {
      EXPECT_TRUE(Log->WaitForRows(30000));
    }
    // A context of its own, so that only what is in the file counts.
    TTContext reader(*Database->getConnection());
    std::vector<TRow> rows;
    for (const TLogEntry* e : reader.SelectAll()) {
      EXPECT_EQ(e->Identifier(), L"nightly");
      rows.push_back({e->ID(), e->ParentId(), e->EventId(), e->EventData(), e->ErrorCode()});
    }
    return rows;
  }

  bool DatabaseFileExists() {
    return ::GetFileAttributesW(Settings->GetLogDirectory(L"log.db3").c_str()) != INVALID_FILE_ATTRIBUTES;
  }
};

// Steps of a run, as the job run calls them.
void Steps(IConfigLogger& log, const std::string& steps) {
  for (const char step : steps) {
    switch (step) {
      case 'S': log.LogStart(L"nightly", L"C:\\Tools\\app.exe"); break;
      case 'E': log.LogEndSuccess(L"nightly", 1.5); break;
      case 'F': log.LogEndError(L"nightly", 5); break;
      case 's': log.LogScriptStart(L"nightly"); break;
      case 'c': log.LogScriptCanceled(L"nightly"); break;
      case 'e': log.LogScriptEnd(L"nightly", 2.25); break;
    }
  }
}

const std::wstring Exe = L"[\"C:\\\\Tools\\\\app.exe\"]";

}  // namespace

TEST(LoggerConstruction, RejectsMissingServicesInParameterOrder) {
  auto settings = std::make_shared<TFakeSettings>();
  auto database = std::make_shared<TTrysilDatabase>(settings);
  auto utility = std::make_shared<TUtility>(std::make_shared<TErrorHandler>());
  const auto nameOf = [](const std::function<void()>& make) {
    try {
      make();
    } catch (const EArgumentNullException& e) {
      return e.ParameterName();
    }
    return std::wstring(L"none");
  };
  EXPECT_EQ(nameOf([&] { TConfigDatabaseLogger(nullptr, nullptr, nullptr); }), L"TrysilDatabase");
  EXPECT_EQ(nameOf([&] { TConfigDatabaseLogger(database, nullptr, nullptr); }), L"Settings");
  EXPECT_EQ(nameOf([&] { TConfigDatabaseLogger(database, settings, nullptr); }), L"Utility");
  EXPECT_EQ(nameOf([&] { TConfigDefaultLogger(nullptr, nullptr); }), L"Settings");
  EXPECT_EQ(nameOf([&] { TConfigDefaultLogger(settings, nullptr); }), L"Utility");
  EXPECT_EQ(nameOf([&] { TConfigDefaultLogger(settings, utility); }), L"none");
}

struct RunCase {
  const char* Name;
  const char* Steps;
  std::vector<TRow> Rows;
};

class LoggerRuns : public Logger, public testing::WithParamInterface<RunCase> {};

TEST_P(LoggerRuns, EveryEventIsARowOfItsRun) {
  Steps(*Log, GetParam().Steps);
  EXPECT_EQ(Rows(), GetParam().Rows);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LoggerRuns,
    testing::Values(RunCase{"Successful",
                            "SEse",
                            {{1, 0, 1, Exe, 0}, {2, 1, 2, L"[\"1.5\"]", 0}, {3, 1, 4, L"[]", 0}, {4, 1, 5, L"[]", 0}}},
                    RunCase{
                        "CancelledScript", "SEc", {{1, 0, 1, Exe, 0}, {2, 1, 2, L"[\"1.5\"]", 0}, {3, 1, 6, L"[]", 0}}},
                    RunCase{"FailedScript",
                            "SEsF",
                            {{1, 0, 1, Exe, 0}, {2, 1, 2, L"[\"1.5\"]", 0}, {3, 1, 4, L"[]", 0}, {4, 1, 3, L"[]", 5}}},
                    RunCase{"FailedProgram", "SF", {{1, 0, 1, Exe, 0}, {2, 1, 3, L"[]", 5}}}),
    [](const testing::TestParamInfo<RunCase>& test) { return std::string(test.param.Name); });

TEST_F(Logger, ASecondRunPointsToItsOwnStartRow) {
  Steps(*Log, "SE");
  ASSERT_TRUE(Log->WaitForRows(30000));
  TConfigDatabaseLogger second(Database, Settings, Utility);
  Steps(second, "SF");
  ASSERT_TRUE(second.WaitForRows(30000));
  EXPECT_EQ(Rows(),
            (std::vector<TRow>{{1, 0, 1, Exe, 0}, {2, 1, 2, L"[\"1.5\"]", 0}, {3, 0, 1, Exe, 0}, {4, 3, 3, L"[]", 5}}));
}

class UnsignedCodes : public Logger, public testing::WithParamInterface<uint32_t> {};

TEST_P(UnsignedCodes, ErrorCodeIsStoredAsItsUnsignedValue) {
  Log->LogEndError(L"nightly", GetParam());
  ASSERT_TRUE(Log->WaitForRows(30000));
  auto stored = Database->getConnection()->Prepare("SELECT ErrorCode, ErrorCode > 0 FROM LogEntry");
  ASSERT_TRUE(stored.Step());
  EXPECT_EQ(stored.ColumnInt64(0), static_cast<int64_t>(GetParam()));
  EXPECT_EQ(stored.ColumnInt64(1), 1);
}

INSTANTIATE_TEST_SUITE_P(Codes, UnsignedCodes, testing::Values(1u, 0x7FFFFFFFu, 0x80000000u, 0xC0000005u, 0xFFFFFFFFu));

TEST_F(Logger, ElapsedSecondsUseTheUsersDecimalSeparator) {
  FormatSettings().DecimalSeparator = L',';
  Log->LogEndSuccess(L"nightly", 1.5);
  Log->LogEndSuccess(L"nightly", 7);
  FormatSettings().DecimalSeparator = L'.';
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].EventData, L"[\"1,5\"]");
  EXPECT_EQ(rows[1].EventData, L"[\"7\"]");
}

TEST_F(Logger, ExecutablePathIsEscapedInTheJson) {
  Log->LogStart(L"nightly", L"C:/odd \"name\"\\app.exe");
  EXPECT_EQ(Rows().at(0).EventData, L"[\"C:\\/odd \\\"name\\\"\\\\app.exe\"]");
}

TEST_F(Logger, DisabledLoggingTouchesNoFile) {
  Settings->LogEnabled = false;
  Steps(*Log, "SEsec");
  EXPECT_FALSE(DatabaseFileExists());
}

TEST_F(Logger, LoggingSwitchedOnDuringARunWritesTheRestWithoutParent) {
  Settings->LogEnabled = false;
  Log->LogStart(L"nightly", L"C:\\Tools\\app.exe");
  Settings->LogEnabled = true;
  Steps(*Log, "Ese");
  EXPECT_EQ(Rows(), (std::vector<TRow>{{1, 0, 2, L"[\"1.5\"]", 0}, {2, 0, 4, L"[]", 0}, {3, 0, 5, L"[]", 0}}));
}

TEST_F(Logger, LoggingSwitchedOffDuringARunStopsTheRows) {
  Steps(*Log, "S");
  Settings->LogEnabled = false;
  Steps(*Log, "Es");
  Settings->LogEnabled = true;
  Steps(*Log, "e");
  EXPECT_EQ(Rows(), (std::vector<TRow>{{1, 0, 1, Exe, 0}, {2, 1, 5, L"[]", 0}}));
}

TEST_F(Logger, ATooLongIdentifierWritesNothingAndKeepsTheParent) {
  const std::wstring longId(256, L'x');
  EXPECT_THROW(Log->LogStart(longId, L"app.exe"), ELogEntryInvalid);
  EXPECT_THROW(Log->LogEndSuccess(longId, 1), ELogEntryInvalid);
  Log->LogScriptStart(L"nightly");
  EXPECT_EQ(Rows(), (std::vector<TRow>{{1, 0, 4, L"[]", 0}}));
}

// Another program writes in short transactions, as a second launcher or a notifier does.
class TShortTransactions {
public:
  explicit TShortTransactions(const std::wstring& file)
      : FThread(
            L"Short transactions",
            [file](HANDLE cancel) {
              TTSQLiteConnection other(file);
              while (!CancelRequested(cancel)) {
                other.Execute("BEGIN IMMEDIATE;");
                ::WaitForSingleObject(cancel, 100);
                other.Execute("COMMIT;");
                ::WaitForSingleObject(cancel, 50);
              }
            },
            10000) {}

private:
  TWorkerThread FThread;
};

double SecondsOf(const std::function<void()>& work) {
  const auto started = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The waits shrunk from ten seconds to one, so that the cases take seconds.
class LockedLog : public Logger {
protected:
  static constexpr DWORD RowWaitMs = 1000;
  std::wstring File = Settings->GetLogDirectory(L"log.db3");
  TTSQLiteConnection Other{File};

  LockedLog() {
    Log = std::make_shared<TConfigDatabaseLogger>(Database, Settings, Boxes, RowWaitMs);
    Other.Execute(LogEntryTableStatement);
  }
};

TEST_F(LockedLog, AStartRowThatMetALongerLockIsWrittenFirstAtTheNextRowsTurn) {
  Other.Execute("BEGIN IMMEDIATE;");
  Steps(*Log, "S");
  // The start row has missed its wait; it is kept, not lost.
  EXPECT_FALSE(Log->WaitForRows(30000));
  Other.Execute("COMMIT;");
  {
    const TShortTransactions others(File);
    Steps(*Log, "E");
    ASSERT_TRUE(Log->WaitForRows(30000));
    Steps(*Log, "se");
    ASSERT_TRUE(Log->WaitForRows(30000));
  }
  // The run stays whole: its start row first, with its own time, and the others point to it.
  EXPECT_EQ(Rows(), (std::vector<TRow>{
                        {1, 0, 1, Exe, 0}, {2, 1, 2, L"[\"1.5\"]", 0}, {3, 1, 4, L"[]", 0}, {4, 1, 5, L"[]", 0}}));
  TTContext reader(*Database->getConnection());
  const auto rows = reader.SelectAll();
  EXPECT_LT(rows[0]->StartTime(), rows[1]->StartTime() - (RowWaitMs / 1000.0) / 86400.0);
  Log.reset();
  TLogWriters::Program().Finish();
  EXPECT_TRUE(Boxes->Boxes.empty());
}

TEST_F(LockedLog, AnExclusiveLockForTheWholeRunCostsOneWaitAndNeverTheCaller) {
  Other.Execute("BEGIN EXCLUSIVE;");
  // Every event returns at once: the window that reports it stays responsive.
  EXPECT_LT(SecondsOf([&] { Steps(*Log, "SEse"); }), 0.5);
  // The rows wait side by side, the first one's connection set-up included, and are kept.
  const double waited = SecondsOf([&] { EXPECT_FALSE(Log->WaitForRows(30000)); });
  EXPECT_GE(waited, RowWaitMs / 1000.0 - 0.3);
  EXPECT_LT(waited, 2 * RowWaitMs / 1000.0);
  // No row can follow: the run's last chance has passed, and the loss is told once.
  EXPECT_LT(SecondsOf([&] { Log.reset(); }), 0.5);
  EXPECT_LT(SecondsOf([&] { TLogWriters::Program().Finish(); }), 2 * RowWaitMs / 1000.0);
  Other.Execute("COMMIT;");
  EXPECT_EQ(Rows(), std::vector<TRow>{});
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  EXPECT_EQ(Boxes->Boxes[0].find(L"Error!: The run could not be recorded in the log: "), 0u);
}

struct LossCase {
  const char* Name;
  const char* Written;  // steps whose rows reach the file before the lock
  const char* Lost;     // steps reported while the lock holds until the program's end
  size_t RowsInFile;
  const wchar_t* Box;
};

class LossOfRows : public LockedLog, public testing::WithParamInterface<LossCase> {};

// The box says what the history shows: no run at all, or a run with rows missing.
TEST_P(LossOfRows, TheBoxSaysWhetherTheWholeRunOrPartOfItIsMissing) {
  Steps(*Log, GetParam().Written);
  ASSERT_TRUE(Log->WaitForRows(30000));
  Other.Execute("BEGIN EXCLUSIVE;");
  Steps(*Log, GetParam().Lost);
  Log.reset();
  TLogWriters::Program().Finish();
  Other.Execute("COMMIT;");
  EXPECT_EQ(Rows().size(), GetParam().RowsInFile);
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  EXPECT_EQ(Boxes->Boxes[0].find(std::wstring(L"Error!: ") + GetParam().Box), 0u) << WideToUtf8(Boxes->Boxes[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LossOfRows,
    testing::Values(LossCase{"NothingWritten", "", "SEse", 0, L"The run could not be recorded in the log: "},
                    LossCase{"StartRowWritten", "S", "Ese", 1, L"Part of the run could not be recorded in the log: "},
                    LossCase{"OnlyTheEndLost", "SEs", "e", 3, L"Part of the run could not be recorded in the log: "}),
    [](const testing::TestParamInfo<LossCase>& test) { return std::string(test.param.Name); });

// A skip is not a run: the box names the skip and its configuration.
TEST_F(LockedLog, ASkipThatCannotBeWrittenIsToldAsTheSkipOfItsConfiguration) {
  Other.Execute("BEGIN EXCLUSIVE;");
  Log->LogSkipped(L"nightly", L"Skipped by user");
  Log.reset();
  TLogWriters::Program().Finish();
  Other.Execute("COMMIT;");
  EXPECT_EQ(Rows(), std::vector<TRow>{});
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  EXPECT_EQ(Boxes->Boxes[0].find(L"Error!: The skip of nightly could not be recorded in the log: "), 0u)
      << WideToUtf8(Boxes->Boxes[0]);
}

TEST_F(LockedLog, RowsStillWaitingAreWrittenAfterTheLoggerWentWithoutWaitingForThem) {
  Other.Execute("BEGIN IMMEDIATE;");
  Steps(*Log, "SEse");
  // The window that ran the job is not held up by its rows (a manual run's end in the notifier).
  EXPECT_LT(SecondsOf([&] { Log.reset(); }), 0.5);
  TWorkerThread release(
      L"Release",
      [this](HANDLE cancel) {
        ::WaitForSingleObject(cancel, RowWaitMs / 2);
        Other.Execute("COMMIT;");
      },
      10000);
  // The program's end writes what still waits.
  TLogWriters::Program().Finish();
  EXPECT_TRUE(release.WaitFor(10000));
  Log = std::make_shared<TConfigDatabaseLogger>(Database, Settings, Boxes, RowWaitMs);
  EXPECT_EQ(Rows(), (std::vector<TRow>{
                        {1, 0, 1, Exe, 0}, {2, 1, 2, L"[\"1.5\"]", 0}, {3, 1, 4, L"[]", 0}, {4, 1, 5, L"[]", 0}}));
  EXPECT_TRUE(Boxes->Boxes.empty());
}

TEST_F(LockedLog, TheProgramsEndTellsALossOnceAndLeavesNothingForTheWindow) {
  Other.Execute("BEGIN EXCLUSIVE;");
  Steps(*Log, "S");
  const double finished = SecondsOf([&] { TLogWriters::Program().Finish(); });
  EXPECT_LT(finished, 2 * RowWaitMs / 1000.0 + 2);
  EXPECT_EQ(Boxes->Boxes.size(), 1u);
  // The run's logger still exists but its writer has been told that the program ends: nothing
  // is handed to the window afterwards.
  Other.Execute("COMMIT;");
  Log.reset();
  TLogWriters::Program().Finish();
  EXPECT_EQ(Boxes->Boxes.size(), 1u);
}

// A run's step that comes while the program ends (a program's end during the end step's box)
// meets finished writers: its row is lost and told like the run's other losses, once a run.
struct TLateStepCase {
  const char* Name;
  bool LostBeforeTheEnd;
};

class LateStep : public LockedLog, public testing::WithParamInterface<TLateStepCase> {};

TEST_P(LateStep, AfterTheProgramsEndIsToldAsLostOncePerRun) {
  if (GetParam().LostBeforeTheEnd) Other.Execute("BEGIN EXCLUSIVE;");
  Steps(*Log, "S");
  if (!GetParam().LostBeforeTheEnd) {
    ASSERT_TRUE(Log->WaitForRows(30000));
  }
  TLogWriters::Program().Finish();
  const size_t toldAtTheEnd = Boxes->Boxes.size();
  EXPECT_EQ(toldAtTheEnd, GetParam().LostBeforeTheEnd ? 1u : 0u);
  if (GetParam().LostBeforeTheEnd) Other.Execute("COMMIT;");
  Steps(*Log, "Ese");
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  if (!GetParam().LostBeforeTheEnd) {
    // Its start row is in the file.
    EXPECT_EQ(Boxes->Boxes[0],
              L"Error!: Part of the run could not be recorded in the log: The program ended before the step could be "
              L"written");
  }
  Log.reset();
  EXPECT_EQ(Rows().size(), GetParam().LostBeforeTheEnd ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Runs, LateStep,
                         testing::Values(TLateStepCase{"WrittenWhole", false}, TLateStepCase{"AlreadyLost", true}),
                         [](const testing::TestParamInfo<TLateStepCase>& test) {
                           return std::string(test.param.Name);
                         });

// Rows that missed their wait are written as soon as the file can be written again, without
// another row of their run and also once the logger has gone (a manual run of the notifier that
// has ended); only the program's end gives up on them.
class KeptRows : public LockedLog, public testing::WithParamInterface<bool> {
protected:
  // How many rows the file holds once it holds `count`, or when `milliseconds` are over.
  int64_t RowsInFileWithin(int64_t count, DWORD milliseconds) {
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    for (;;) {
      auto select = Other.Prepare("SELECT COUNT(*) FROM LogEntry");
      select.Step();
      const int64_t rows = select.ColumnInt64(0);
      if (rows >= count || ::GetTickCount64() >= end) return rows;
      ::Sleep(20);
    }
  }
};

TEST_P(KeptRows, AreWrittenOnceTheLockHasGoneWithoutAnotherRow) {
  const bool loggerGone = GetParam();
  Other.Execute("BEGIN EXCLUSIVE;");
  Steps(*Log, "SEse");
  EXPECT_FALSE(Log->WaitForRows(30000));
  if (loggerGone) Log.reset();
  // Held on past the rows' wait, as another program may hold it for much longer.
  ::Sleep(RowWaitMs);
  Other.Execute("COMMIT;");
  const double written = SecondsOf([&] { EXPECT_EQ(RowsInFileWithin(4, 10000), 4); });
  EXPECT_LT(written, 2.0);
  EXPECT_EQ(Rows(), (std::vector<TRow>{
                        {1, 0, 1, Exe, 0}, {2, 1, 2, L"[\"1.5\"]", 0}, {3, 1, 4, L"[]", 0}, {4, 1, 5, L"[]", 0}}));
  Log.reset();
  TLogWriters::Program().Finish();
  EXPECT_TRUE(Boxes->Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Logger, KeptRows, testing::Values(false, true), [](const testing::TestParamInfo<bool>& test) {
  return std::string(test.param ? "LoggerGone" : "LoggerKept");
});

// A skip is a row of its own: event 7 with its text as it stands, in no run, also when the
// logger has logged a run's start; like a run's rows, it never waits for the file on the
// caller's thread, and is kept until the file can take it.
TEST_P(KeptRows, ASkipIsARowOfItsOwnThatWaitsOffTheCallersThread) {
  Steps(*Log, "S");
  ASSERT_TRUE(Log->WaitForRows(30000));
  Other.Execute("BEGIN EXCLUSIVE;");
  EXPECT_LT(SecondsOf([&] { Log->LogSkipped(L"nightly", L"Skipped by user"); }), 0.5);
  EXPECT_FALSE(Log->WaitForRows(30000));
  if (GetParam()) Log.reset();
  ::Sleep(RowWaitMs);
  Other.Execute("COMMIT;");
  EXPECT_EQ(RowsInFileWithin(2, 10000), 2);
  EXPECT_EQ(Rows(), (std::vector<TRow>{{1, 0, 1, Exe, 0}, {2, 0, 7, L"Skipped by user", 0}}));
  Log.reset();
  TLogWriters::Program().Finish();
  EXPECT_TRUE(Boxes->Boxes.empty());
}

// The system's own file system with faults for a set time: a full disk or an I/O error on every
// write, or no file that can be opened (as while another program holds it without sharing).
class TFailingFileSystem {
public:
  enum TFault { fNone, fFull, fIoError, fCannotOpen };

  static TFailingFileSystem& Installed() {
    static TFailingFileSystem fileSystem;
    return fileSystem;
  }

  void FailFor(TFault fault, DWORD milliseconds) {
    FUntil = ::GetTickCount64() + milliseconds;
    FFault = fault;
  }

private:
  struct TFile {
    sqlite3_file Base;
    sqlite3_file* Real;  // follows in the same memory
  };

  TFailingFileSystem() : FReal(sqlite3_vfs_find(nullptr)) {
    FVfs = *FReal;
    FVfs.zName = "failing";
    FVfs.szOsFile = static_cast<int>(sizeof(TFile)) + FReal->szOsFile;
    FVfs.xOpen = &Open;
    FMethods.iVersion = 1;
    FMethods.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
    FMethods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
      return Real(f)->pMethods->xRead(Real(f), b, n, o);
    };
    FMethods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      if (Installed().Failing(fFull)) return SQLITE_FULL;
      if (Installed().Failing(fIoError)) return SQLITE_IOERR_WRITE;
      return Real(f)->pMethods->xWrite(Real(f), b, n, o);
    };
    FMethods.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); };
    FMethods.xSync = [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
    FMethods.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return Real(f)->pMethods->xFileSize(Real(f), s); };
    FMethods.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
    FMethods.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
    FMethods.xCheckReservedLock = [](sqlite3_file* f, int* r) {
      return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
    };
    FMethods.xFileControl = [](sqlite3_file* f, int op, void* a) {
      return Real(f)->pMethods->xFileControl(Real(f), op, a);
    };
    FMethods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    FMethods.xDeviceCharacteristics = [](sqlite3_file* f) {
      return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
    };
    // The default from now on, for every connection the test program opens.
    sqlite3_vfs_register(&FVfs, 1);
  }

  static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<TFile*>(file)->Real; }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* shim = reinterpret_cast<TFile*>(file);
    shim->Base.pMethods = nullptr;
    shim->Real = reinterpret_cast<sqlite3_file*>(shim + 1);
    if (Installed().Failing(fCannotOpen)) return SQLITE_CANTOPEN;
    const int result = Installed().FReal->xOpen(Installed().FReal, name, shim->Real, flags, outFlags);
    if (shim->Real->pMethods) shim->Base.pMethods = &Installed().FMethods;
    return result;
  }

  bool Failing(TFault fault) const { return FFault == fault && ::GetTickCount64() < FUntil; }

  sqlite3_vfs* FReal;
  sqlite3_vfs FVfs{};
  sqlite3_io_methods FMethods{};
  std::atomic<TFault> FFault{fNone};
  std::atomic<ULONGLONG> FUntil{0};
};

struct TFaultCase {
  const char* Name;
  TFailingFileSystem::TFault Fault;
  DWORD Milliseconds;
};

class PassingFault : public Logger, public testing::WithParamInterface<TFaultCase> {};

TEST_P(PassingFault, AFailureThatEndsWithinTheRowsWaitCostsNoRow) {
  TFailingFileSystem::Installed().FailFor(GetParam().Fault, GetParam().Milliseconds);
  Log = std::make_shared<TConfigDatabaseLogger>(Database, Settings, Boxes);
  Steps(*Log, "SEse");
  EXPECT_EQ(Rows(), (std::vector<TRow>{
                        {1, 0, 1, Exe, 0}, {2, 1, 2, L"[\"1.5\"]", 0}, {3, 1, 4, L"[]", 0}, {4, 1, 5, L"[]", 0}}));
  EXPECT_EQ(Database->getConnection()->Prepare("PRAGMA integrity_check").Step() ? 1 : 0, 1);
  Log.reset();
  TLogWriters::Program().Finish();
  EXPECT_TRUE(Boxes->Boxes.empty());
}

// A full disk of four seconds beside the default wait of ten, as on a small volume that fills
// and frees; the others shorter.
INSTANTIATE_TEST_SUITE_P(Faults, PassingFault,
                         testing::Values(TFaultCase{"DiskFull", TFailingFileSystem::fFull, 4000},
                                         TFaultCase{"IoError", TFailingFileSystem::fIoError, 1500},
                                         TFaultCase{"CannotOpen", TFailingFileSystem::fCannotOpen, 1500}),
                         [](const testing::TestParamInfo<TFaultCase>& test) { return std::string(test.param.Name); });

TEST_F(Logger, ADeletedDatabaseFileIsCreatedAgainOnTheNextEvent) {
  Steps(*Log, "S");
  Database.reset();
  Log.reset();
  // The program's end: nothing holds the file open any more.
  TLogWriters::Program().Finish();
  ASSERT_TRUE(::DeleteFileW(Settings->GetLogDirectory(L"log.db3").c_str()));
  Database = std::make_shared<TTrysilDatabase>(Settings);
  Log = std::make_shared<TConfigDatabaseLogger>(Database, Settings, Utility);
  Steps(*Log, "S");
  EXPECT_EQ(Rows(), (std::vector<TRow>{{1, 0, 1, Exe, 0}}));
}

namespace {

class ActivityLog : public testing::Test {
protected:
  std::shared_ptr<TFakeSettings> Settings = std::make_shared<TFakeSettings>();
  std::shared_ptr<IUtility> Utility = std::make_shared<TUtility>(std::make_shared<TErrorHandler>());
  TConfigDefaultLogger Log{Settings, Utility};

  std::string Content() {
    std::ifstream file(std::filesystem::path(Settings->GetActivityLogFilename()), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

}  // namespace

TEST_F(ActivityLog, NewFileGetsAByteOrderMarkAndAppendsDoNot) {
  Log.LogToMainLog({L"one", L"B\u00e4ck"});
  Log.LogToMainLog({L"two"});
  EXPECT_EQ(Content(),
            "\xEF\xBB\xBFone\r\nB\xC3\xA4"
            "ck\r\ntwo\r\n");
}

TEST_F(ActivityLog, AnEmptyExistingFileGetsTheByteOrderMark) {
  std::ofstream(std::filesystem::path(Settings->GetActivityLogFilename())).close();
  Log.LogToMainLog({L"one"});
  EXPECT_EQ(Content(), "\xEF\xBB\xBFone\r\n");
}

TEST_F(ActivityLog, DisabledLoggingWritesNothing) {
  Settings->LogEnabled = false;
  Log.LogStart(L"nightly", L"app.exe");
  EXPECT_EQ(::GetFileAttributesW(Settings->GetActivityLogFilename().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ActivityLog, EventsWriteTheirLines) {
  FormatSettings().DecimalSeparator = L',';
  Log.LogEndSuccess(L"nightly", 1.5);
  Log.LogEndError(L"nightly", ERROR_FILE_NOT_FOUND);
  Log.LogScriptCanceled(L"nightly");
  Log.LogScriptEnd(L"nightly", 2.25);
  FormatSettings().DecimalSeparator = L'.';
  const std::string expected =
      "\xEF\xBB\xBFnightly: Execution completed after 1,50 seconds\r\n"
      "nightly: Application execution failed!\r\n"
      "nightly: --" +
      WideToUtf8(Utility->GetWin32ErrorString(ERROR_FILE_NOT_FOUND)) +
      "\r\n"
      "nightly: : Execution of the batch file canceled by the user\r\n"
      "nightly: Execution of the batch file ends after 2,25 seconds\r\n";
  EXPECT_EQ(Content(), expected);
}

TEST_F(ActivityLog, StartLinesCarryTheTimeAndTheExecutable) {
  Log.LogStart(L"nightly", L"C:\\app.exe");
  Log.LogScriptStart(L"nightly");
  const std::string text = Content();
  const std::string rule(70, '-');
  const std::regex expected("\xEF\xBB\xBF" + rule +
                            "\r\nnightly: Start execution of the batch file at "
                            "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}_[0-9]{2}_[0-9]{2}\r\n"
                            "Executing C:\\\\app.exe\r\n"
                            "nightly: Start execution of the batch file at [0-9 _-]{19}\r\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(ActivityLog, AFileThatCannotBeOpenedRaisesWithTheCause) {
  ASSERT_TRUE(::CreateDirectoryW(Settings->GetActivityLogFilename().c_str(), nullptr));
  try {
    Log.LogToMainLog({L"one"});
    FAIL() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_NE(e.Message().find(SystemErrorMessage(ERROR_ACCESS_DENIED)), std::wstring::npos) << WideToUtf8(e.Message());
  }
}
