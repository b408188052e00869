/*
 * Tests TLogForm, the window that lists the runs of one application identifier from the log
 * database and shows the rows of the selected run. The fixture registers the test's TFakeSettings,
 * initializes Application, collects reported errors in Errors, and creates the database through
 * Launcher, which writes rows as the launcher does. OpenWindow makes the TLogDataModule once per
 * test and sets the identifier, then pumps messages until Reading() turns false, because the reads
 * run on other threads. The remaining helpers read the list, the selection, the detail panel and
 * the status bar through Win32 messages. Click and Command send the same WM_COMMAND that a user's
 * click or menu choice would.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <commctrl.h>

#include <exception>
#include <string>
#include <vector>

#include "Container.h"
#include "DataModule.h"
#include "Dirrow.LocalDateTime.h"
#include "Dirrow.LogForm.h"
#include "FakeSettings.h"
#include "Format.h"
#include "Forms.h"
#include "MessagePump.h"
#include "OldLog.h"
#include "Quorvel.Logger.h"
#include "Quorvel.TextRules.h"
#include "RecordingUtility.h"
#include "WorkerThread.h"

namespace {

using F = TLogForm;

// A day of May 2024 at the given time.
TDateTime At(int day, int hour, int minute, int second) {
  return EncodeDateTime({2024, 5, day, hour, minute, second, 0});
}

// One row of a run: event, time, error code (0 by default) and event data (an empty JSON array by
// default).
struct TRow {
  int32_t Event;
  TDateTime Time;
  uint32_t Code = 0;
  std::wstring Data = L"[]";
};

class LogFormTest : public testing::Test {
protected:
  void SetUp() override {
    // Every resolve of ISettings gives this test's Settings, and the registration has to come
    // before Build.
    GlobalContainer().RegisterDelegate<ISettings>([settings = Settings] { return settings; });
    GlobalContainer().Build();
    Application().Initialize(L"Dirrow");
    // Errors reported on the main thread are kept as text, so each test can check that none came.
    Application().OnException = [this](std::exception_ptr error) { Errors.push_back(ExceptionMessage(error)); };
    // Creates the database file before any window opens. The data module only opens a file that
    // already exists.
    Launcher.getConnection();
  }
  void TearDown() override {
    // The data module is destroyed first, while the container it was built with is still in place.
    LogDataModule.reset();
    Application().OnException = nullptr;
    GlobalContainer().Clear();
  }

  // Writes a run as the launcher does: its first row opens it, the others carry its ID.
  int32_t AddRun(const std::wstring& identifier, const std::vector<TRow>& rows) {
    TTContext& context = *Launcher.getContext();
    // The first row goes in with ParentId 0, which marks it as a run's start.
    int32_t runId = 0;
    for (const auto& row : rows) {
      TLogEntry& entry = context.CreateLogEntry();
      entry.SetParentId(runId);
      entry.SetIdentifier(identifier);
      entry.SetEventId(row.Event);
      entry.SetStartTime(row.Time);
      entry.SetEventData(row.Data);
      entry.SetErrorCode(row.Code);
      context.Insert(entry);
      // After the first insert, the remaining rows point at the start row's ID.
      if (!runId) runId = entry.ID();
    }
    return runId;
  }
  // A finished launcher run of job "job" on a day of May at the given hour.
  int32_t AddSuccessfulRun(int day, int hour, const std::wstring& identifier = L"job") {
    // Start with the program path, the program's end a minute later with "60", the script's start
    // 5 s after that, and its end 2 minutes later.
    return AddRun(identifier, {{1, At(day, hour, 0, 0), 0, L"[\"C:\\\\job.exe\"]"},
                               {2, At(day, hour, 1, 0), 0, L"[\"60\"]"},
                               {4, At(day, hour, 1, 5)},
                               {5, At(day, hour, 3, 5)}});
  }

  std::unique_ptr<TLogForm> OpenWindow(const std::wstring& identifier = L"job") {
    // Made on the first call only. Later windows in the same test share the module.
    if (!LogDataModule) LogDataModule = std::make_unique<TLogDataModule>();
    auto form = std::make_unique<TLogForm>();
    form->SetApplicationId(identifier);
    // The window reads on its own threads, so the caller waits before looking at it.
    WhenRead(*form);
    return form;
  }
  // The window reads on threads of its own: messages until what it reads is shown.
  static void WhenRead(const TLogForm& form) {
    // Pumps messages so the results of the reads reach the window. After OldLog::ConditionMs the
    // wait is marked failed and the test goes on.
    EXPECT_TRUE(PumpUntil([&form] { return !form.Reading(); }, OldLog::ConditionMs));
  }

  std::vector<int64_t> RowIds(const std::wstring& identifier) {
    std::vector<int64_t> ids;
    // Sorted by ID, so the result compares directly with the expected ID lists.
    auto select = Launcher.getConnection()->Prepare("SELECT ID FROM LogEntry WHERE Identifier = ? ORDER BY ID");
    select.Bind(1, identifier);
    while (select.Step()) ids.push_back(select.ColumnInt64(0));
    return ids;
  }

  static std::vector<std::wstring> Lines(const TLogForm& form, int id = F::StartEvents) {
    const HWND list = form.Control(id);
    std::vector<std::wstring> lines;
    const auto count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (WPARAM i = 0; i < static_cast<WPARAM>(count); ++i) {
      // One more character than the text length, for the terminator that LB_GETTEXT writes.
      std::wstring text(static_cast<size_t>(::SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
      // Shrinks to the length that was copied, which drops the terminator.
      text.resize(static_cast<size_t>(::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
      lines.push_back(text);
    }
    return lines;
  }
  static int Selected(const TLogForm& form) {
    // LB_GETCURSEL gives -1 when no line is selected.
    return static_cast<int>(::SendMessageW(form.Control(F::StartEvents), LB_GETCURSEL, 0, 0));
  }
  // The detail panel is a list box too, so it is read the same way.
  static std::vector<std::wstring> Details(const TLogForm& form) { return Lines(form, F::FlowPanel); }
  // The count comes from a thread of its own; until then the bar is empty.
  static std::wstring Status(const TLogForm& form) {
    // Empty until the count arrives.
    wchar_t text[256] = L"";
    // Tries up to 1000 times, with 10 ms sleeps between tries, processing messages each time.
    for (int wait = 0; wait < 1000 && !text[0]; ++wait) {
      Application().ProcessMessages();
      ::SendMessageW(form.Control(F::StatusBar1), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
      if (!text[0]) ::Sleep(10);
    }
    return text;
  }
  // As a click on a line.
  static void Click(TLogForm& form, int line) {
    ::SendMessageW(form.Control(F::StartEvents), LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    ::SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(F::StartEvents, LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(form.Control(F::StartEvents)));
    // The selection change starts a read of the run's details, so the click waits for it to
    // finish.
    WhenRead(form);
  }
  static void Command(TLogForm& form, int id) {
    ::SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    WhenRead(form);
  }

  // The marks that open each line: ✅ for a clean run and ❎ for a failed one, followed by the run's
  // caption.
  static std::wstring Ok(TDateTime time) { return L"✅ " + LocalDateTimeText(time); }
  static std::wstring Failed(TDateTime time) { return L"❎ " + LocalDateTimeText(time); }

  // The log as an older launcher left it, without the notifier's indexes.
  void DropIndexes() {
    // The three indexes whose absence these tests use to make the window take its slower paths.
    Launcher.getConnection()->Execute(
        "DROP INDEX IF EXISTS LogEntryIdentifier; DROP INDEX IF EXISTS LogEntryRun; DROP INDEX IF EXISTS "
        "LogEntryRunEvent;");
  }
  // Messages until the count is shown, however long the reads take.
  static std::wstring CountWhenRead(const TLogForm& form) {
    wchar_t text[256] = L"";
    // Bounded by time rather than by tries, because on a log without indexes the count can take
    // much longer to arrive.
    for (const ULONGLONG start = ::GetTickCount64(); !text[0] && ::GetTickCount64() - start < OldLog::ConditionMs;) {
      Application().ProcessMessages();
      ::SendMessageW(form.Control(F::StatusBar1), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
      if (!text[0]) ::Sleep(10);
    }
    return text;
  }

  // Declared before Launcher, so it is already built when Launcher is constructed from it.
  std::shared_ptr<TFakeSettings> Settings = std::make_shared<TFakeSettings>();
  TTrysilDatabase Launcher{Settings};
  std::vector<std::wstring> Errors;
};

TEST_F(LogFormTest, ListsTheRunsOldestFirstAndShowsTheNewest) {
  // Clean run of "job" on May 1.
  AddSuccessfulRun(1, 7);
  // A start followed by a cancel gives a failed run.
  AddRun(L"job", {{1, At(2, 7, 0, 0), 0, L"[\"C:\\\\job.exe\"]"}, {6, At(2, 7, 1, 0)}});
  // A run made of a single skipped row. The skip row is its own start.
  AddRun(L"job", {{7, At(3, 9, 30, 0), 0, L"Skipped by user"}});
  // A run of another identifier, which this window must not list.
  AddSuccessfulRun(4, 7, L"other");
  const auto form = OpenWindow();
  EXPECT_EQ(Lines(*form),
            (std::vector<std::wstring>{Ok(At(1, 7, 0, 0)), Failed(At(2, 7, 0, 0)), Failed(At(3, 9, 30, 0))}));
  // The newest run, on the last line, is selected when the window opens.
  EXPECT_EQ(Selected(*form), 2);
  EXPECT_EQ(Details(*form), (std::vector<std::wstring>{L"❎ Script was skipped at " + LocalDateTimeText(At(3, 9, 30, 0)),
                                                       L"❎ No more information was recorded for this run"}));
  // Only the three runs of "job" are counted.
  EXPECT_EQ(Status(*form), L"3 records found");
  wchar_t title[256];
  ::GetWindowTextW(form->Control(F::lblApplicationId), title, 256);
  // The title names the identifier.
  EXPECT_STREQ(title, L"Log for application job");

  Click(*form, 1);
  EXPECT_EQ(Details(*form), (std::vector<std::wstring>{L"Application started at " + LocalDateTimeText(At(2, 7, 0, 0)),
                                                       L"  C:\\job.exe", L"❎ Script was canceled and not executed"}));
  EXPECT_TRUE(Errors.empty());
}

// Without the run index the runs come from a walk through the log: the same lines, marks,
// details and count as through the index.
TEST_F(LogFormTest, WithoutTheRunIndexShowsTheSameRunsMarksAndDetails) {
  AddSuccessfulRun(1, 8);
  // A failure with code 2 right after the start.
  AddRun(L"job", {{1, At(2, 8, 0, 0)}, {3, At(2, 8, 0, 2), 2}});
  AddSuccessfulRun(3, 8, L"other");
  const auto indexed = OpenWindow();
  // The indexed window's count and details become the reference for the window opened without
  // indexes.
  const std::wstring count = CountWhenRead(*indexed);
  Click(*indexed, 0);
  const auto details = Details(*indexed);
  // Indexes are dropped only after the first window has finished its reads.
  DropIndexes();
  const auto walked = OpenWindow();
  EXPECT_EQ(CountWhenRead(*walked), count);
  EXPECT_EQ(count, L"2 records found");
  EXPECT_EQ(Lines(*walked), Lines(*indexed));
  EXPECT_EQ(Lines(*walked), (std::vector<std::wstring>{Ok(At(1, 8, 0, 0)), Failed(At(2, 8, 0, 0))}));
  // The newest run, the failed one, is selected.
  EXPECT_EQ(Selected(*walked), 1);
  Click(*walked, 0);
  EXPECT_EQ(Details(*walked), details);
  EXPECT_FALSE(details.empty());
  // A deletion reads the runs again.
  Command(*walked, F::mnuDeleteThisRecord);
  EXPECT_EQ(CountWhenRead(*walked), L"1 records found");
  EXPECT_EQ(Lines(*walked), (std::vector<std::wstring>{Failed(At(2, 8, 0, 0))}));
  // Only the failed run's two rows are left for "job".
  EXPECT_EQ(RowIds(L"job").size(), 2u);
  EXPECT_TRUE(Errors.empty());
}

// Each run's mark, as its rows decide it, is the same through every state of the indexes a log
// may be in: all of them (the rows that decide a mark sought by run), those an older notifier
// made (the mark summed up over the run's rows), none (the walk through the log).
TEST_F(LogFormTest, EveryRunsMarkIsTheSameWithAllTheOlderOrNoIndexes) {
  struct TMarkCase {
    std::vector<TRow> Rows;
    bool Failed;
  };
  const TDateTime t = At(1, 7, 0, 0);
  // Each case lists the rows after the start row and whether the run should be marked failed. The
  // 1 or 0xC0000005 on events 4 and 5 mark a failure, while a code on the program's end row does
  // not.
  const std::vector<TMarkCase> cases = {
      {{{2, t}, {4, t}, {5, t}}, false},
      {{{2, t}, {4, t}}, false},  // the script still runs
      {{}, true},                 // nothing after the start
      {{{2, t}}, true},           // the script never started
      {{{2, t}, {4, t, 1}, {5, t}}, true},
      {{{2, t}, {4, t}, {5, t, 0xC0000005u}}, true},
      {{{3, t, 5}}, true},
      {{{2, t}, {4, t}, {6, t}}, true},
      {{{2, t}, {4, t}, {5, t}, {7, t}}, true},
      // A program's own exit code on its end row decides nothing.
      {{{2, t, 1}, {4, t}, {5, t}}, false},
  };
  // Each case's run starts at minute i on May 2, so the captions differ and follow the case order.
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<TRow> rows = {{1, At(2, 0, static_cast<int>(i), 0), 0, L"[\"C:\\\\job.exe\"]"}};
    rows.insert(rows.end(), cases[i].Rows.begin(), cases[i].Rows.end());
    AddRun(L"job", rows);
  }
  // Rows whose date has another shape count for nothing: a script start that does not count, and
  // a cancel that does not either.
  TTSQLiteConnection& connection = *Launcher.getConnection();
  // The row's date has the form '1.5.2024', which the reads do not take. Its ID is one past the
  // largest so far.
  const auto oddRow = [&](int64_t parent, int32_t event) {
    connection
        .Prepare(
            "INSERT INTO LogEntry VALUES((SELECT MAX(ID) + 1 FROM LogEntry),?1,'job',?2,'1.5.2024',"
            "'[]',0,0)")
        .Bind(1, parent)
        .Bind(2, int64_t{event})
        .Execute();
  };
  // Its only event 4 is the odd row, so the run has no script start and is failed.
  const int32_t unstarted = AddRun(L"job", {{1, At(3, 0, 0, 0)}, {2, t}, {5, t}});
  oddRow(unstarted, 4);
  // Its cancel is the odd row, so the run stays clean.
  const int32_t uncancelled = AddRun(L"job", {{1, At(3, 1, 0, 0)}, {2, t}, {4, t}, {5, t}});
  oddRow(uncancelled, 6);
  std::vector<std::wstring> expected;
  for (size_t i = 0; i < cases.size(); ++i)
    expected.push_back((cases[i].Failed ? Failed : Ok)(At(2, 0, static_cast<int>(i), 0)));
  expected.push_back(Failed(At(3, 0, 0, 0)));
  expected.push_back(Ok(At(3, 1, 0, 0)));

  // Each call opens a new window, so the marks are read afresh from the current state of the
  // indexes.
  const auto marks = [this] {
    const auto form = OpenWindow();
    // The walk without indexes brings the count last.
    CountWhenRead(*form);
    return Lines(*form);
  };
  EXPECT_EQ(marks(), expected) << "all indexes";
  // Leaves the other two indexes in place.
  connection.Execute("DROP INDEX LogEntryRunEvent;");
  EXPECT_EQ(marks(), expected) << "an older notifier's indexes";
  DropIndexes();
  EXPECT_EQ(marks(), expected) << "no indexes";
  EXPECT_TRUE(Errors.empty());
}

// An old log of many rows without the notifier's indexes. The window's reads go piece by piece
// on a thread of their own: a launcher's run beside it keeps every row, though its row wait is
// only a third of what one whole pass over the log takes; the list fills with every run, the
// newest shown, then the count. A window closed while it still reads leaves no reader on the
// file: another program gets the file to itself at once.
TEST_F(LogFormTest, OnAnOldLogALauncherBesideItKeepsEveryRowAndClosingLeavesNoReader) {
  // 1.2 million rows.
  constexpr int Rows = 1200000;
  DropIndexes();
  // Fills the log file with an old log's rows, beginning at the given time.
  OldLog::Write(Settings->GetLogDirectory(L"log.db3"), Rows, L"2024-05-01 08:00:00.000");
  // The launcher's row wait is derived from how long one pass over this file takes.
  const DWORD rowWaitMs = OldLog::RowWaitMs(OldLog::OnePassMs(Settings->GetLogDirectory(L"log.db3")));
  {
    // This window is destroyed at the end of the block, while its reads are most likely still
    // running.
    auto closedAtOnce = OpenWindow(L"job-7");
    Application().ProcessMessages();
  }
  {
    TTSQLiteConnection other(Settings->GetLogDirectory(L"log.db3"));
    // With no busy wait, the exclusive lock below fails at once if any reader still holds the
    // file.
    other.SetBusyTimeout(0);
    EXPECT_NO_THROW(other.Execute("BEGIN EXCLUSIVE; COMMIT;"));
  }
  const auto boxes = std::make_shared<TRecordingUtility>();
  // A logger that writes rows as a launcher run would, given the short row wait.
  TConfigDatabaseLogger logger(std::make_shared<TTrysilDatabase>(Settings), Settings, boxes, rowWaitMs);
  TWorkerThread launcher(
      L"Launcher run",
      [&logger](HANDLE cancel) {
        // Four script starts spread over about 630 ms, while the window reads the log. The cancel
        // handle can end a pause early.
        for (const DWORD pauseMs : {30u, 100u, 200u, 300u}) {
          ::WaitForSingleObject(cancel, pauseMs);
          logger.LogScriptStart(L"launcher-run");
        }
      },
      TWorkerThread::UnboundedStop);
  const auto form = OpenWindow(L"job-7");
  // The 6000 runs of "job-7" that the generated log holds.
  EXPECT_EQ(CountWhenRead(*form), L"6000 records found");
  ASSERT_TRUE(launcher.WaitFor(OldLog::ConditionMs));
  ASSERT_TRUE(logger.WaitForRows(OldLog::ConditionMs));
  // All four of the launcher's rows were kept.
  EXPECT_EQ(RowIds(L"launcher-run").size(), 4u);
  // No message box was raised for a row that could not be written.
  EXPECT_TRUE(boxes->Boxes.empty());
  EXPECT_EQ(Lines(*form).size(), 6000u);
  // The newest of the 6000 runs is selected.
  EXPECT_EQ(Selected(*form), 5999);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(LogFormTest, ASuccessfulLauncherRunShowsEveryEventWithItsSeconds) {
  AddSuccessfulRun(1, 7);
  const auto form = OpenWindow();
  EXPECT_EQ(Lines(*form), (std::vector<std::wstring>{Ok(At(1, 7, 0, 0))}));
  EXPECT_EQ(Selected(*form), 0);
  // The program ends 60 s after the start. The script runs from 7:01:05 to 7:03:05, which is 120
  // s.
  EXPECT_EQ(Details(*form),
            (std::vector<std::wstring>{
                L"Application started at " + LocalDateTimeText(At(1, 7, 0, 0)),
                L"  C:\\job.exe",
                L"Application successfully ended at " + LocalDateTimeText(At(1, 7, 1, 0)) + L" after 60 seconds",
                L"Script started at " + LocalDateTimeText(At(1, 7, 1, 5)),
                L"✅ Action finished at " + LocalDateTimeText(At(1, 7, 3, 5)) + L" (took 120 seconds)",
            }));
}

struct TErrorCase {
  const char* Name;
  // The error code on the failure row.
  uint32_t Code;
  // The code as the window is expected to write it in hexadecimal.
  std::wstring Hex;
};

class ErrorLine : public LogFormTest, public testing::WithParamInterface<TErrorCase> {};

TEST_P(ErrorLine, FollowsTheFailureWithTheSystemTextAndTheCodeInHexadecimal) {
  // The start row's text is shown as an indented line. The rows that follow are added in the order
  // script start, failure, program end, and the details are expected to keep that order.
  AddRun(L"job", {{1, At(1, 7, 0, 0), 0, L"[\"Batch started manually by Dirrow\"]"},
                  {4, At(1, 7, 0, 1)},
                  {3, At(1, 7, 0, 9), GetParam().Code},
                  {2, At(1, 7, 0, 9), 0, L"[\"9\"]"}});
  const auto form = OpenWindow();
  // The failure row makes the whole run failed.
  EXPECT_EQ(Lines(*form), (std::vector<std::wstring>{Failed(At(1, 7, 0, 0))}));
  const std::wstring errorLine =
      Format(L"❎ A windows error occured: %s (%s)", {SystemErrorMessage(GetParam().Code), GetParam().Hex});
  EXPECT_EQ(Details(*form),
            (std::vector<std::wstring>{
                L"Application started at " + LocalDateTimeText(At(1, 7, 0, 0)),
                L"  Batch started manually by Dirrow",
                L"Script started at " + LocalDateTimeText(At(1, 7, 0, 1)),
                L"Application ended with error after 9 seconds",
                errorLine,
                L"Application successfully ended at " + LocalDateTimeText(At(1, 7, 0, 9)) + L" after 9 seconds",
            }));
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorLine,
                         testing::Values(TErrorCase{"AccessDenied", 5, L"5"},
                                         TErrorCase{"StatusCode", 0xC0000005u, L"C0000005"}),
                         [](const testing::TestParamInfo<TErrorCase>& test) { return test.param.Name; });

TEST_F(LogFormTest, BrokenEventDataAddsNoLinesAndBreaksNothing) {
  // The start's data is an unclosed JSON array and the end's is not an array at all, so neither
  // adds an item line.
  AddRun(L"job", {{1, At(1, 7, 0, 0), 0, L"[\"C:\\\\job.exe"}, {2, At(1, 7, 1, 0), 0, L"{]"}});
  const auto form = OpenWindow();
  EXPECT_EQ(Details(*form),
            (std::vector<std::wstring>{
                L"Application started at " + LocalDateTimeText(At(1, 7, 0, 0)),
                L"Application successfully ended at " + LocalDateTimeText(At(1, 7, 1, 0)) + L" after 60 seconds",
            }));
}

TEST_F(LogFormTest, RowsWhoseRunIsNotThereAreNotShown) {
  // A run whose second row is a cancel.
  const int32_t run = AddRun(L"job", {{1, At(1, 7, 0, 0)}, {6, At(1, 7, 1, 0)}});
  // One row of a run that is gone, one whose parent would wrap to the run's ID as 32 bits.
  Launcher.getConnection()
      ->Prepare(
          "INSERT INTO LogEntry VALUES(100,999,'job',5,'2024-05-01 08:00:00.000','[]',0,0),"
          "(101,?,'job',3,'2024-05-01 08:00:00.000','[]',5,0)")
      .Bind(1, int64_t{run} + (int64_t{1} << 32))
      .Execute();
  // Row 100 points at run 999, which does not exist. Row 101's parent is the run's ID plus 2^32,
  // which cut to 32 bits would equal the run. Neither row, including 101's failure with code 5,
  // may appear.
  const auto form = OpenWindow();
  EXPECT_EQ(Lines(*form), (std::vector<std::wstring>{Failed(At(1, 7, 0, 0))}));
  EXPECT_EQ(Details(*form), (std::vector<std::wstring>{L"Application started at " + LocalDateTimeText(At(1, 7, 0, 0)),
                                                       L"❎ Script was canceled and not executed"}));
}

TEST_F(LogFormTest, DeletingTheMiddleRunKeepsTheOthersAndShowsTheOneThatTookItsPlace) {
  // Run IDs follow insertion order, and the rows of each run have consecutive IDs.
  const int32_t first = AddSuccessfulRun(1, 7);
  AddSuccessfulRun(2, 7);
  const int32_t third = AddRun(L"job", {{1, At(3, 7, 0, 0)}, {6, At(3, 7, 1, 0)}});
  AddSuccessfulRun(2, 8, L"other");
  const auto otherRows = RowIds(L"other");
  const auto form = OpenWindow();
  Click(*form, 1);
  Command(*form, F::mnuDeleteThisRecord);
  // The first run's four rows and the third run's two are left; the middle run's rows are gone.
  EXPECT_EQ(RowIds(L"job"), (std::vector<int64_t>{first, first + 1, first + 2, first + 3, third, third + 1}));
  EXPECT_EQ(RowIds(L"other"), otherRows);
  EXPECT_EQ(Lines(*form), (std::vector<std::wstring>{Ok(At(1, 7, 0, 0)), Failed(At(3, 7, 0, 0))}));
  EXPECT_EQ(Selected(*form), 1);
  // Its details are shown.
  EXPECT_EQ(Details(*form).front(), L"Application started at " + LocalDateTimeText(At(3, 7, 0, 0)));
  // The count is updated after the delete.
  EXPECT_EQ(Status(*form), L"2 records found");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(LogFormTest, RunsWithTheSameCaptionAreEachReachedByTheirOwnLine) {
  AddRun(L"job", {{1, At(1, 7, 0, 0), 0, L"[\"first\"]"}});
  // Both runs have the same caption. The second run's start row comes right after the first run's
  // single row, so the first run's ID is second - 1.
  const int32_t second = AddRun(L"job", {{1, At(1, 7, 0, 0), 0, L"[\"second\"]"}, {6, At(1, 7, 0, 0)}});
  const auto form = OpenWindow();
  // The newest run is selected at first, so the detail panel shows its data.
  EXPECT_EQ(Details(*form)[1], L"  second");
  Click(*form, 0);
  EXPECT_EQ(Details(*form)[1], L"  first");
  Click(*form, 1);
  Command(*form, F::mnuDeleteThisRecord);
  EXPECT_EQ(RowIds(L"job"), (std::vector<int64_t>{second - 1}));
}

TEST_F(LogFormTest, DeletingThisAndOlderRemovesTheRunsUpToTheLineWithAllTheirRowsOnly) {
  // An older run that ended after the selected one had started, and a newer run whose start
  // time lies earlier because the clock was set back.
  const int32_t longRun = AddRun(L"job", {{1, At(1, 6, 0, 0)}});
  AddRun(L"job", {{1, At(1, 7, 0, 0)}, {2, At(1, 7, 1, 0)}});
  // Adds a late row to the first run, at 8:00, after the second run started.
  TTContext& context = *Launcher.getContext();
  TLogEntry& lateEnd = context.CreateLogEntry();
  lateEnd.SetParentId(longRun);
  lateEnd.SetIdentifier(L"job");
  lateEnd.SetEventId(2);
  lateEnd.SetStartTime(At(1, 8, 0, 0));
  lateEnd.SetEventData(L"[]");
  context.Insert(lateEnd);
  // This run was written last but starts at 5:00.
  const int32_t newer = AddRun(L"job", {{1, At(1, 5, 0, 0)}, {2, At(1, 5, 1, 0)}});
  AddSuccessfulRun(1, 6, L"other");
  const auto otherRows = RowIds(L"other");
  const auto form = OpenWindow();
  ASSERT_EQ(Lines(*form).size(), 3u);
  Click(*form, 1);
  Command(*form, F::actDeleteThisAndOlderRecords1);
  EXPECT_EQ(RowIds(L"job"), (std::vector<int64_t>{newer, newer + 1}));
  EXPECT_EQ(RowIds(L"other"), otherRows);
  // The remaining run has no script start, so it is marked failed.
  EXPECT_EQ(Lines(*form), (std::vector<std::wstring>{Failed(At(1, 5, 0, 0))}));
  EXPECT_EQ(Selected(*form), 0);
  EXPECT_EQ(Status(*form), L"1 records found");
}

TEST_F(LogFormTest, DeletingThisAndOlderOnTheNewestRunEmptiesTheListAndThePanel) {
  AddSuccessfulRun(1, 7);
  AddSuccessfulRun(2, 7);
  AddSuccessfulRun(3, 7, L"other");
  const auto otherRows = RowIds(L"other");
  const auto form = OpenWindow();
  // No click first, so the newest run is selected and everything up to it goes.
  Command(*form, F::actDeleteThisAndOlderRecords1);
  EXPECT_TRUE(RowIds(L"job").empty());
  EXPECT_EQ(RowIds(L"other"), otherRows);
  EXPECT_TRUE(Lines(*form).empty());
  // The detail panel is cleared along with the list.
  EXPECT_TRUE(Details(*form).empty());
  EXPECT_EQ(Status(*form), L"0 records found");
}

TEST_F(LogFormTest, AnActionOnAnEmptyListDeletesNothing) {
  AddSuccessfulRun(1, 7, L"other");
  // "job" has no runs here, so the list is empty and no line is selected.
  const auto form = OpenWindow();
  EXPECT_TRUE(Lines(*form).empty());
  Command(*form, F::mnuDeleteThisRecord);
  Command(*form, F::actDeleteThisAndOlderRecords1);
  // Neither command touched the other identifier's four rows.
  EXPECT_EQ(RowIds(L"other").size(), 4u);
  EXPECT_EQ(Status(*form), L"0 records found");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(LogFormTest, AnIdentifierWithSqlInItIsOnlyCompared) {
  AddSuccessfulRun(1, 7);
  // Written into SQL as text, this would make the condition true for every row.
  const std::wstring hostile = L"x' OR '1'='1";
  AddSuccessfulRun(1, 8, hostile);
  const auto form = OpenWindow(hostile);
  // Only the run with that exact identifier is listed.
  EXPECT_EQ(Lines(*form).size(), 1u);
  Command(*form, F::actDeleteThisAndOlderRecords1);
  EXPECT_TRUE(RowIds(hostile).empty());
  // The run of "job" keeps its four rows.
  EXPECT_EQ(RowIds(L"job").size(), 4u);
}

TEST_F(LogFormTest, WithoutAnOpenConnectionLoadingFailsWithAClearError) {
  // With logging off the data module leaves its connection closed.
  Settings->LogEnabled = false;
  LogDataModule = std::make_unique<TLogDataModule>();
  // The form is created without a call to OpenWindow, so there is no pumping.
  TLogForm form;
  try {
    // Loading starts here and throws EDatabaseError on the calling thread, because the connection
    // is closed.
    form.SetApplicationId(L"job");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(L"The connection to the log database is not open"), std::wstring::npos);
  }
}

TEST_F(LogFormTest, ShowModalDisablesTheProgramsOtherWindowsUntilTheWindowCloses) {
  AddSuccessfulRun(1, 7);
  // A top-level window of this program that ShowModal should disable.
  const HWND other = ::CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                       nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(other);
  const auto form = OpenWindow();
  bool otherDisabledWhileShown = false;
  bool shownWhileModal = false;
  // Runs inside the message loop that ShowModal starts. It records the state there, then posts
  // WM_CLOSE to end the loop.
  Application().Queue([&] {
    otherDisabledWhileShown = !::IsWindowEnabled(other);
    shownWhileModal = form->Visible();
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
  });
  // Returns once the window has closed.
  form->ShowModal();
  EXPECT_TRUE(otherDisabledWhileShown);
  EXPECT_TRUE(shownWhileModal);
  EXPECT_FALSE(form->Visible());
  // The other window is enabled again after the modal loop ends.
  EXPECT_TRUE(::IsWindowEnabled(other));
  ::DestroyWindow(other);
}

TEST_F(LogFormTest, ShowModalEndsWhenTerminationIsRequested) {
  const auto form = OpenWindow();
  // Terminate, run from inside the modal loop, ends it without closing the window first.
  Application().Queue([] { Application().Terminate(); });
  form->ShowModal();
  EXPECT_TRUE(Application().Terminated());
  EXPECT_FALSE(form->Visible());
}

// Rows another program wrote: IDs beyond 32 bits, dates that cannot be read, a huge text.
TEST_F(LogFormTest, KeepsLongIdsLeavesOutUnreadableRowsAndCutsHugeTexts) {
  TTSQLiteConnection& connection = *Launcher.getConnection();
  // Inserts a row directly with the given ID, parent, event, date text and data, bypassing the
  // launcher's writes.
  const auto add = [&](int64_t id, int64_t parent, int32_t event, const std::wstring& start, const std::wstring& data) {
    connection.Prepare("INSERT INTO LogEntry VALUES(?1,?2,'job',?3,?4,?5,0,0)")
        .Bind(1, id)
        .Bind(2, parent)
        .Bind(3, int64_t{event})
        .Bind(4, start)
        .Bind(5, data)
        .Execute();
  };
  // 2^40, an ID far beyond 32 bits.
  const int64_t big = int64_t{1} << 40;
  add(1, 0, 1, L"2024-05-01 07:00:00.000", L"[\"C:\\\\job.exe\"]");
  add(2, 1, 6, L"2024-05-01 07:01:00.000", L"[]");
  // Read as 32 bits, this run's ID would be the first run's.
  add((int64_t{1} << 32) + 1, 0, 7, L"2024-05-02 07:00:00.000", L"Skipped by user");
  // A run with an ID past 32 bits, whose data is one string of 1 MiB.
  add(big, 0, 1, L"2024-05-03 07:00:00.000", L"[\"" + std::wstring(1 << 20, L'y') + L"\"]");
  add(big + 1, big, 2, L"2024-05-03 07:00:30.000", L"[\"30\"]");
  // Rows 10 and 11 have a date in another shape and an empty date, so they are not shown.
  add(10, 0, 7, L"31.12.2024 10:00", L"Skipped by user");
  add(11, 0, 7, L"", L"Skipped by user");
  // The date is followed by 1 MiB of 'x', so this run is not shown, and neither is its row 13.
  add(12, 0, 1, L"2024-05-04 07:00:00.000" + std::wstring(1 << 20, L'x'), L"[]");
  add(13, 12, 5, L"2024-05-04 07:00:30.000", L"[]");
  const auto form = OpenWindow();
  // The cancelled run, the skip run with ID 2^32 + 1 and the run with the long ID each show as
  // failed.
  EXPECT_EQ(Lines(*form),
            (std::vector<std::wstring>{Failed(At(1, 7, 0, 0)), Failed(At(2, 7, 0, 0)), Failed(At(3, 7, 0, 0))}));
  EXPECT_EQ(Status(*form), L"3 records found");
  const auto details = Details(*form);
  // For the long-ID run: the start line, one item line and the end line.
  ASSERT_EQ(details.size(), 3u);
  EXPECT_EQ(details[1].substr(0, 6), L"  yyyy");
  // The 1 MiB item is cut to at most 1001 characters, indent included.
  EXPECT_LE(details[1].size(), 1001u);
  EXPECT_EQ(details[2],
            L"Application successfully ended at " + LocalDateTimeText(At(3, 7, 0, 30)) + L" after 30 seconds");
  // Deleting the run with the long ID takes exactly its rows.
  Command(*form, F::mnuDeleteThisRecord);
  EXPECT_EQ(Lines(*form), (std::vector<std::wstring>{Failed(At(1, 7, 0, 0)), Failed(At(2, 7, 0, 0))}));
  // The unreadable rows stay in the file. Only the long-ID run's two rows were deleted.
  EXPECT_EQ(RowIds(L"job"), (std::vector<int64_t>{1, 2, 10, 11, 12, 13, (int64_t{1} << 32) + 1}));
  EXPECT_TRUE(Errors.empty());
}

// Years of runs: the newest page at once, the older ones when the list reaches its top.
TEST_F(LogFormTest, ShowsTheNewestPageFirstAndOlderRunsWhenScrolledToTheTop) {
  // Thirty more runs than fit on one page.
  const int runs = F::PageSize + 30;
  // Skip runs one minute apart, since 1/1440 of a day is one minute.
  for (int i = 0; i < runs; ++i) AddRun(L"job", {{7, At(1, 0, 0, 0) + i / 1440.0, 0, L"Skipped by user"}});
  const auto form = OpenWindow();
  // Only the newest page is listed at first.
  EXPECT_EQ(Lines(*form).size(), static_cast<size_t>(F::PageSize));
  // The count covers every run, not only the listed page.
  EXPECT_EQ(Status(*form), Format(L"%d records found", {runs}));
  const std::wstring newest = Lines(*form).back();
  EXPECT_EQ(Selected(*form), F::PageSize - 1);
  ::SendMessageW(form->Control(F::StartEvents), WM_VSCROLL, SB_TOP, 0);
  WhenRead(*form);
  const auto lines = Lines(*form);
  ASSERT_EQ(lines.size(), static_cast<size_t>(runs));
  // The oldest run now opens the list, and the newest still ends it.
  EXPECT_EQ(lines.front(), Failed(At(1, 0, 0, 0)));
  EXPECT_EQ(lines.back(), newest);
  // The selection stays on the run it was on.
  EXPECT_EQ(Selected(*form), runs - 1);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(LogFormTest, EscClosesTheWindow) {
  AddSuccessfulRun(6, 7);
  const auto form = OpenWindow();
  // Shown without a modal loop, so the key is handled by ProcessMessages below.
  form->Show();
  ::PostMessageW(form->Control(F::StartEvents), WM_KEYDOWN, VK_ESCAPE, 0);
  Application().ProcessMessages();
  // The window is hidden after Esc.
  EXPECT_FALSE(form->Visible());
}

// The selected run keeps its red or green, on the inactive caption's gradient colour.
TEST_F(LogFormTest, TheSelectedRunIsDrawnInItsColourOnTheInactiveCaptionGradient) {
  // A skipped run, which is marked failed, so its line is drawn in red.
  AddRun(L"job", {{7, At(1, 7, 0, 0), 0, L"Skipped by user"}});
  const auto form = OpenWindow();
  const HWND list = form->Control(F::StartEvents);
  const TUniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
  // A 200 × 19 bitmap with 32 bits per pixel to draw into.
  const TUniqueBitmap bitmap(::CreateBitmap(200, 19, 1, 32, nullptr));
  const TSelectedObject canvas(dc.Get(), bitmap.Get());
  // Uses the list box's font, so the text is laid out as on screen.
  const TSelectedObject font(dc.Get(), reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0)));
  // A request to draw the whole of item 0 in its selected state, into the memory DC.
  DRAWITEMSTRUCT item{ODT_LISTBOX, F::StartEvents, 0, ODA_DRAWENTIRE, ODS_SELECTED, list, dc.Get(), {0, 0, 200, 19}, 0};
  ::SendMessageW(form->Handle(), WM_DRAWITEM, F::StartEvents, reinterpret_cast<LPARAM>(&item));
  // The pixel at the right end of the top row shows the inactive caption gradient colour as the
  // background.
  EXPECT_EQ(::GetPixel(dc.Get(), 199, 0), ::GetSysColor(COLOR_GRADIENTINACTIVECAPTION));
  int red = 0;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 19; ++y) red += ::GetPixel(dc.Get(), x, y) == RGB(255, 0, 0);
  EXPECT_GT(red, 0);
}

// A centred title moves with every width: shrinking the window draws all of it again.
TEST_F(LogFormTest, TheTitleIsDrawnAnewWhenTheWindowShrinks) {
  const auto form = OpenWindow();
  form->Show();
  // Lets the first paint of the window finish.
  Application().ProcessMessages();
  const HWND title = form->Control(F::lblApplicationId);
  ::ValidateRect(title, nullptr);
  RECT bounds;
  ::GetWindowRect(form->Handle(), &bounds);
  ::SetWindowPos(form->Handle(), nullptr, 0, 0, bounds.right - bounds.left - 200, bounds.bottom - bounds.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT update{};
  RECT client{};
  ::GetUpdateRect(title, &update, FALSE);
  ::GetClientRect(title, &client);
  // The whole of the title's client area is marked for drawing, not only the strip that was cut
  // off.
  EXPECT_TRUE(::EqualRect(&update, &client));
}

}  // namespace
