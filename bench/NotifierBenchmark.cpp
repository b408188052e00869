// Measures the notifier at the size of years of log. Run by hand, not by ctest:
//   NotifierBenchmark [configurations, default 200] [rows, default 1000000] [fixture folder]
// It writes a log.db3 of runs shaped like real ones (start, end, script start, script end; now
// and then a failed program, a cancelled script or a skip) for that many configurations, without
// the index, as an old launcher left it. Given a fixture folder, the log is written there once
// and copied from there on later runs, since ten million rows take minutes to write. Then it
// times, each as the median of three unless said otherwise:
// - the reload's read of the log against one plain GROUP BY Identifier query on the same file,
//   without the index (the one pass) and with it (the seeks per configuration);
// - the history window of one configuration until it has read all it shows and its count,
//   without and with the index;
// - the starts on the old log until it has its indexes (once each): the overview's creation and
//   first reload, while the indexes are added and a launcher writes a run's four rows, which must
//   all be kept; then the same log given its indexes with nothing beside, with the longest write
//   transaction;
// - the overview on the log with the index against the same overview on an empty log, and the
//   overview on an empty log against a plain window with the same number of child windows;
// - up to 2,000,000 rows, the whole-table read that the reload used to make twice per
//   configuration;
// - the stop of the directory monitor, as the window's close makes it (median of 21).
// Memory is the growth of the process's peak working set over what it used before each run;
// the measures run from the lightest to the heaviest, so that an earlier peak hides nothing.
//
//   NotifierBenchmark history <log.db3> [rows, default 10000000]
// The history window of one configuration with that many rows in the given file, which is
// written (with the notifier's indexes) when it does not exist yet and reused afterwards: the
// time until the window is shown, the peak memory above idle, and what is still held after it
// has closed.
//
//   NotifierBenchmark indexes [configurations, default 200] [rows, default 1000000] [fixture folder]
// The old log of that size given its indexes with nothing beside (once): first each index in one
// statement however long it takes, with the file's size before and after; then, on the log as it
// was, the build as a start makes it: the time, the write transactions and the longest of them.
//
//   NotifierBenchmark burst [configurations, default 100] [runs, default 3]
// The overview of that many configurations, shown, while another thread saves one of them 40
// times 0.25 s apart, as an editor or a script does; then that thread sends the window a message
// with a 1 s timeout, again until it is answered. Each run prints how long after the last save
// the answer came, and the longest the window kept a message waiting during the burst.
//   NotifierBenchmark onerun [rows, default 200000]
// The history window of one configuration whose one run has that many rows, against the same
// window on a run of 1,000 rows, without and with the notifier's indexes: the time until the
// window has shown the run's details and its count (median of three), and the ratio.
#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>
#include <psapi.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Container.h"
#include "DataModule.h"
#include "Dirrow.DirectoryMonitor.h"
#include "Dirrow.LogForm.h"
#include "Dirrow.LogIndexes.h"
#include "Dirrow.LogSummary.h"
#include "Dirrow.MainForm.h"
#include "Dirrow.TileRules.h"
#include "FakeSettings.h"
#include "Format.h"
#include "Forms.h"
#include "Quorvel.AppConfig.h"
#include "Quorvel.CommandLine.h"
#include "Quorvel.Database.h"
#include "Quorvel.Icons.h"
#include "Quorvel.Logger.h"
#include "Quorvel.UtilityFunctions.h"
#include "RecordingUtility.h"
#include "TextConv.h"
#include "WorkerThread.h"

namespace {

double NowMilliseconds() {
  LARGE_INTEGER frequency, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

PROCESS_MEMORY_COUNTERS MemoryCounters() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}

double Megabytes(SIZE_T bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

struct TMeasure {
  double Milliseconds;
  double MemoryGrowthMb;
};

// The median of `times` runs, and the largest growth of private memory during one.
TMeasure Measure(int times, const std::function<void()>& work) {
  std::vector<double> durations;
  double growth = 0;
  for (int i = 0; i < times; ++i) {
    const double memoryBefore = Megabytes(MemoryCounters().WorkingSetSize);
    const double start = NowMilliseconds();
    work();
    durations.push_back(NowMilliseconds() - start);
    growth = std::max(growth, Megabytes(MemoryCounters().PeakWorkingSetSize) - memoryBefore);
  }
  std::sort(durations.begin(), durations.end());
  return {durations[durations.size() / 2], growth};
}

std::wstring Identifier(int configuration) { return Format(L"job-%.3d", {configuration}); }

// Runs in time order, each configuration once a day at its own minute, until `rows` are written.
void WriteLog(const std::wstring& file, int configurations, int64_t rows) {
  sqlite3* database = nullptr;
  sqlite3_open16(file.c_str(), &database);
  sqlite3_exec(database, LogEntryTableStatement, nullptr, nullptr, nullptr);
  sqlite3_exec(database, "BEGIN;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(database, "INSERT INTO LogEntry VALUES(?,?,?,?,?,?,?,0)", -1, &insert, nullptr);
  int64_t id = 0;
  const auto add = [&](int64_t parent, const std::string& identifier, int event, TDateTime time,
                       const std::string& data, int64_t code) {
    const std::string start = WideToUtf8(DateTimeToStorageText(time));
    sqlite3_bind_int64(insert, 1, ++id);
    sqlite3_bind_int64(insert, 2, parent);
    sqlite3_bind_text(insert, 3, identifier.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 4, event);
    sqlite3_bind_text(insert, 5, start.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 6, data.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 7, code);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    return id;
  };
  const TDateTime firstDay = EncodeDateTime({2021, 1, 1, 0, 0, 0, 0});
  for (int day = 0; id < rows; ++day) {
    for (int c = 0; c < configurations && id < rows; ++c) {
      const std::string identifier = WideToUtf8(Identifier(c));
      const TDateTime start = firstDay + day + (60.0 + c * 5.0) / 1440.0;
      const TDateTime second = 1.0 / 86400.0;
      const int kind = (day * 7 + c) % 20;  // 17 in 20 succeed, then one each of the others
      if (kind == 17) {
        add(0, identifier, 7, start, "Skipped by user", 0);
        continue;
      }
      const int64_t run =
          add(0, identifier, 1, start, "[\"C:\\\\Program Files\\\\Backup\\\\" + identifier + ".exe\"]", 0);
      if (kind == 18) {
        add(run, identifier, 3, start + 2 * second, "[]", 2);
        continue;
      }
      add(run, identifier, 2, start + 1800 * second, "[\"1800.25\"]", 0);
      if (kind == 19) {
        add(run, identifier, 6, start + 1810 * second, "[]", 0);
        continue;
      }
      add(run, identifier, 4, start + 1810 * second, "[]", 0);
      add(run, identifier, 5, start + 2400 * second, "[]", 0);
    }
  }
  sqlite3_finalize(insert);
  sqlite3_exec(database, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(database);
}

// The notifier's indexes however long they take, for the measures that need them.
void AddIndexesAtOnce(TTSQLiteConnection& connection) {
  for (const TLogIndex& index : LogEntryIndexes) connection.Execute(LogIndexStatement(index, "LogEntry").c_str());
}

// The log of that size from the fixture folder, written there first when it is not there yet.
void ProvideLog(const std::wstring& file, int configurations, int64_t rows, const std::wstring& fixtureFolder) {
  const double start = NowMilliseconds();
  if (fixtureFolder.empty()) {
    WriteLog(file, configurations, rows);
  } else {
    const std::wstring fixture =
        Format(L"%s\\log-%d-%d.db3", {fixtureFolder, configurations, static_cast<int64_t>(rows)});
    if (::GetFileAttributesW(fixture.c_str()) == INVALID_FILE_ATTRIBUTES) WriteLog(fixture, configurations, rows);
    ::CopyFileW(fixture.c_str(), file.c_str(), FALSE);
  }
  std::printf("  ready in %.0f ms\n\n", NowMilliseconds() - start);
}

std::vector<std::wstring> Identifiers(int configurations) {
  std::vector<std::wstring> names;
  for (int c = 0; c < configurations; ++c) names.push_back(Identifier(c));
  return names;
}

// The plain query the reload is held against.
void GroupByIdentifier(const std::wstring& file) {
  TTSQLiteConnection connection(file);
  auto select = connection.Prepare("SELECT Identifier, COUNT(*), MAX(StartTime) FROM LogEntry GROUP BY Identifier;");
  while (select.Step()) select.ColumnText(0);
}

void ReloadSummary(const std::wstring& file, const std::vector<std::wstring>& names) {
  TTSQLiteConnection connection(file);
  const Dirrow::TLogSummary log = Dirrow::TLogSummary::Read(connection, names);
  for (const auto& name : names) log.Find(name);
}

// A launcher's run of four rows, one a second, from its own thread and connection.
class TLauncherRun {
public:
  TLauncherRun(const std::shared_ptr<TFakeSettings>& settings)
      : FEarlierRows(LauncherRows(settings->GetLogDirectory(L"log.db3"))),
        FLogger(std::make_shared<TTrysilDatabase>(settings), settings, std::make_shared<TRecordingUtility>()),
        FThread(
            L"Launcher run",
            [this](HANDLE cancel) {
              ::WaitForSingleObject(cancel, 200);
              FLogger.LogStart(L"launcher-run", L"C:\\Tools\\backup.exe");
              ::WaitForSingleObject(cancel, 1000);
              FLogger.LogEndSuccess(L"launcher-run", 1);
              ::WaitForSingleObject(cancel, 1000);
              FLogger.LogScriptStart(L"launcher-run");
              ::WaitForSingleObject(cancel, 1000);
              FLogger.LogScriptEnd(L"launcher-run", 1);
            },
            TWorkerThread::UnboundedStop) {}

  // The rows the run wrote, once all of them are written or given up.
  int64_t RowsKept(const std::wstring& file) {
    FThread.WaitFor(60000);
    FLogger.WaitForRows(60000);
    return LauncherRows(file) - FEarlierRows;
  }

private:
  // The rows of earlier runs, which the log holds already.
  static int64_t LauncherRows(const std::wstring& file) {
    TTSQLiteConnection connection(file);
    auto count = connection.Prepare("SELECT COUNT(*) FROM LogEntry WHERE Identifier = 'launcher-run'");
    count.Step();
    return count.ColumnInt64(0);
  }

  int64_t FEarlierRows;
  TConfigDatabaseLogger FLogger;
  TWorkerThread FThread;
};

// What every configuration's count and tile did before: the whole table into row objects, then
// the rule in memory.
void WholeTableRead(const std::wstring& file) {
  TTSQLiteConnection connection(file);
  TTContext context(connection);
  Dirrow::LastRunTime(context.SelectAll(), Identifier(0));
}

void Register(const std::shared_ptr<TFakeSettings>& settings) {
  TContainer& container = GlobalContainer();
  container.RegisterDelegate<ISettings>([settings] { return settings; });
  container.RegisterType<ICommandLine, TCommandLine, IUtility>().AsSingleton();
  container.RegisterType<ITrysilDatabase, TTrysilDatabase, ISettings>().AsSingleton();
  container.RegisterType<IErrorHandler, TErrorHandler>();
  container.RegisterType<IUtility, TUtility, IErrorHandler>();
  container.RegisterType<IConfigLogger, TConfigNullLogger>();
  container.RegisterType<IConfigFileReader, TConfigFileReader, ISettings>();
  container.RegisterType<IConfigFileWriter, TConfigFileWriter, ISettings>();
  container.RegisterType<IApplicationConfig, TApplicationConfig, ISettings, ICommandLine, IUtility, IConfigFileReader,
                         IConfigFileWriter, IConfigLogger>();
  container.RegisterType<IIconExtractor, TIconExtractor>();
  container.Build();
}

void WriteConfigurations(TFakeSettings& settings, int configurations) {
  wchar_t windows[MAX_PATH];
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  const std::string exe = WideToUtf8(std::wstring(windows) + L"\\notepad.exe");
  const std::string folder = WideToUtf8(settings.Folder());
  for (int c = 0; c < configurations; ++c) {
    const std::wstring name = settings.GetConfigDirectory(Identifier(c) + L".yaml");
    const std::string text = "exeFile: '" + exe + "'\nscript: echo done\nscript_path: '" + folder +
                             "'\nreport_enabled: true\nreport_days: 7\nmonitor_method: emByProcessId\n";
    FILE* out = _wfopen(name.c_str(), L"wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
}

// Until nothing is left to paint or handle.
void Settle() {
  for (int idle = 0; idle < 3;) {
    MSG message;
    if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      idle = 0;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    } else {
      ++idle;
      ::Sleep(1);
    }
  }
}

// As many child windows as the overview's tiles have, in a plain window, shown and painted.
void PlainChildWindows(int tiles) {
  const HWND top = ::CreateWindowExW(0, L"STATIC", L"plain", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 800, 800,
                                     nullptr, nullptr, nullptr, nullptr);
  for (int t = 0; t < tiles; ++t) {
    const HWND tile = ::CreateWindowExW(WS_EX_CONTROLPARENT, L"STATIC", L"", WS_CHILD | WS_VISIBLE, (t % 3) * 252,
                                        (t / 3) * 327, 252, 327, top, nullptr, nullptr, nullptr);
    for (int i = 0; i < 6; ++i)
      ::CreateWindowExW(0, L"STATIC", L"Label", WS_CHILD | WS_VISIBLE, 16, 20 + i * 20, 200, 14, tile, nullptr, nullptr,
                        nullptr);
    for (int i = 0; i < 5; ++i)
      ::CreateWindowExW(0, L"BUTTON", L"Button", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 16 + (i % 2) * 100,
                        155 + (i / 2) * 50, 90, 45, tile, nullptr, nullptr, nullptr);
    ::CreateWindowExW(0, L"tooltips_class32", nullptr, WS_POPUP, 0, 0, 0, 0, tile, nullptr, nullptr, nullptr);
  }
  ::ShowWindow(top, SW_SHOW);
  Settle();
  ::DestroyWindow(top);
  Settle();
}

// Until the history window's status bar shows the count: the last of its reads.
void WaitForCount(const TLogForm& form, double start) {
  wchar_t status[256] = L"";
  while (!status[0] && NowMilliseconds() - start < 600000) {
    Settle();
    ::SendMessageW(form.Control(TLogForm::StatusBar1), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(status));
  }
}

// The history window until it has read all it shows and its count.
void History() {
  TLogForm form;
  form.SetApplicationId(Identifier(0));
  WaitForCount(form, NowMilliseconds());
}

// The overview, shown once its first reload has read the log and built the tiles.
std::unique_ptr<Dirrow::TMainForm> ShownOverview() {
  auto form = std::make_unique<Dirrow::TMainForm>();
  while (form->Reloading()) {
    Settle();
    ::Sleep(1);
  }
  form->Show();
  Settle();
  return form;
}

void Overview() {
  ShownOverview().reset();
  Settle();
}

// How long a watching monitor takes to stop: the cancel request and the destruction.
double MonitorStop(const std::wstring& folder) {
  std::vector<double> durations;
  for (int i = 0; i < 21; ++i) {
    auto monitor = std::make_unique<TChangeDirectoryNotifier>(folder, [](int32_t) {});
    while (!monitor->IsRunning()) ::Sleep(1);
    // Some moment inside the watch, as a window closes at any time of it.
    ::Sleep(static_cast<DWORD>(7 * i % 50));
    const double start = NowMilliseconds();
    monitor->RequestCancelling();
    monitor.reset();
    durations.push_back(NowMilliseconds() - start);
  }
  std::sort(durations.begin(), durations.end());
  return durations[durations.size() / 2];
}

// The history window of one configuration at the size of a decade of runs, on a file kept
// between measurements. Writing it raises the peak memory, so a run that writes it only writes.
int HistoryAtScale(const std::wstring& file, int64_t rows) {
  if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::printf("Writing %lld rows of one configuration ...\n", static_cast<long long>(rows));
    const double start = NowMilliseconds();
    WriteLog(file, 1, rows);
    TTSQLiteConnection connection(file);
    AddIndexesAtOnce(connection);
    std::printf("  written with the indexes in %.0f ms; run again to measure\n", NowMilliseconds() - start);
    return 0;
  }
  const auto settings = std::make_shared<TFakeSettings>();
  Register(settings);
  Application().Initialize(L"Dirrow");
  LogDataModule = std::make_unique<TLogDataModule>();
  LogDataModule->LogConnection().Open(file);
  Settle();
  const double idle = Megabytes(MemoryCounters().WorkingSetSize);
  const double start = NowMilliseconds();
  {
    TLogForm form;
    form.SetApplicationId(Identifier(0));
    form.Show();
    Settle();
    const double shown = NowMilliseconds() - start;
    std::printf("History window of one configuration with %lld rows: shown in %.1f ms, peak memory +%.1f MB\n",
                static_cast<long long>(rows), shown, Megabytes(MemoryCounters().PeakWorkingSetSize) - idle);
    // The count of all runs follows from its own thread.
    WaitForCount(form, start);
    wchar_t status[256] = L"";
    ::SendMessageW(form.Control(TLogForm::StatusBar1), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(status));
    std::printf("  \"%ls\" after %.1f ms, peak memory +%.1f MB\n", status, NowMilliseconds() - start,
                Megabytes(MemoryCounters().PeakWorkingSetSize) - idle);
  }
  Settle();
  std::printf("  after it closed: +%.1f MB above idle\n", Megabytes(MemoryCounters().WorkingSetSize) - idle);
  LogDataModule.reset();
  GlobalContainer().Clear();
  return 0;
}

// As an editor saves: the whole text into a new file that then replaces the old one.
void SaveReplacing(const std::wstring& path, const std::string& text) {
  const std::wstring temporary = path + L".new";
  FILE* out = _wfopen(temporary.c_str(), L"wb");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The time a sent message waits for the window's answer, in steps of 1 s until it comes.
double AnswerMilliseconds(HWND window) {
  const double start = NowMilliseconds();
  DWORD_PTR result = 0;
  while (!::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result)) {
  }
  return NowMilliseconds() - start;
}

int BurstOfSaves(int configurations, int runs) {
  const auto settings = std::make_shared<TFakeSettings>();
  const std::wstring file = settings->GetLogDirectory(L"log.db3");
  WriteLog(file, configurations, 100LL * configurations);
  {
    TTSQLiteConnection connection(file);
    AddIndexesAtOnce(connection);
  }
  WriteConfigurations(*settings, configurations);
  Register(settings);
  ResolveDatabase();
  Application().Initialize(L"Dirrow");
  {
    // The application's main window, which the directory monitor's reloads go to.
    const auto form = std::make_shared<Dirrow::TMainForm>();
    Application().AddForm(form);
    while (form->Reloading()) {
      Settle();
      ::Sleep(1);
    }
    form->Show();
    Settle();
    const HWND window = form->Handle();
    const std::wstring path = settings->GetConfigDirectory(Identifier(0) + L".yaml");
    std::string text;
    {
      FILE* in = _wfopen(path.c_str(), L"rb");
      char buffer[4096];
      text.assign(buffer, std::fread(buffer, 1, sizeof buffer, in));
      std::fclose(in);
    }
    std::vector<double> afterLastSave;
    // One reload by the button, as a measure of what a reload costs here.
    const double reloadStart = NowMilliseconds();
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(Dirrow::TMainForm::btnReload, BN_CLICKED), 0);
    while (form->Reloading()) {
      Settle();
      ::Sleep(1);
    }
    Settle();
    std::printf("One reload of %d tiles: %.0f ms\n", configurations, NowMilliseconds() - reloadStart);
    for (int run = 0; run < runs; ++run) {
      double answered = 0;
      double longestDuring = 0;
      TWorkerThread saver(
          L"Burst of saves",
          [&](HANDLE cancel) {
            // The pings between the saves run on a thread of their own, so that the saves keep
            // their pace whatever the window does.
            TWorkerThread pinger(
                L"Pings",
                [&](HANDLE stop) {
                  while (!CancelRequested(stop)) longestDuring = std::max(longestDuring, AnswerMilliseconds(window));
                },
                TWorkerThread::UnboundedStop);
            for (int save = 0; save < 40 && !CancelRequested(cancel); ++save) {
              if (save > 0) ::WaitForSingleObject(cancel, 250);
              SaveReplacing(path, text);
            }
            const double lastSave = NowMilliseconds();
            pinger.RequestCancel();
            pinger.WaitFor(INFINITE);
            AnswerMilliseconds(window);
            answered = NowMilliseconds() - lastSave;
          },
          TWorkerThread::UnboundedStop);
      while (saver.Running()) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Application().ProcessMessages();
      }
      saver.WaitFor(INFINITE);
      std::printf("Burst %d: answered %.0f ms after the last save; longest answer during the burst %.0f ms\n", run + 1,
                  answered, longestDuring);
      afterLastSave.push_back(answered);
      // The reload that the last saves brought, before the next burst.
      for (const double start = NowMilliseconds(); NowMilliseconds() - start < 3000 || form->Reloading();) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Application().ProcessMessages();
      }
    }
    std::sort(afterLastSave.begin(), afterLastSave.end());
    std::printf("%d configurations, 40 saves 0.25 s apart: answered after the last save in %.0f ms (median of %d)\n",
                configurations, afterLastSave[afterLastSave.size() / 2], runs);
  }
  Application().Shutdown();
  ReleaseDatabase();
  GlobalContainer().Clear();
  return 0;
}

// One run of `rows` child rows (a program's end row each, as a launcher that logged in a loop
// would leave), with the notifier's indexes or without.
void WriteOneRun(const std::wstring& file, int64_t rows, bool indexed) {
  ::DeleteFileW(file.c_str());
  TTSQLiteConnection connection(file);
  connection.Execute(LogEntryTableStatement);
  connection.Execute("BEGIN;");
  connection.Execute(
      "INSERT INTO LogEntry VALUES(1,0,'job-000',1,'2024-05-06 07:00:00.000','[\"C:\\\\job.exe\"]',0,0);");
  auto insert =
      connection.Prepare("INSERT INTO LogEntry VALUES(?1,1,'job-000',2,'2024-05-06 07:01:00.000','[\"60\"]',0,0)");
  for (int64_t id = 2; id <= rows + 1; ++id) {
    insert.Bind(1, id).Execute();
    insert.Reset();
  }
  connection.Execute("COMMIT;");
  if (indexed) AddIndexesAtOnce(connection);
}

// The history window until it shows the newest run's details and the count of the runs, and
// then until the count of the rows it leaves out (in `Counted`, from the same start).
double HistoryWithDetails(double& Counted) {
  const double start = NowMilliseconds();
  TLogForm form;
  form.SetApplicationId(Identifier(0));
  WaitForCount(form, start);
  while (::SendMessageW(form.Control(TLogForm::FlowPanel), LB_GETCOUNT, 0, 0) <= 0 &&
         NowMilliseconds() - start < 600000)
    Settle();
  const double shown = NowMilliseconds() - start;
  while (form.Reading() && NowMilliseconds() - start < 600000) Settle();
  Counted = NowMilliseconds() - start;
  return shown;
}

int OneRun(int64_t rows) {
  const auto settings = std::make_shared<TFakeSettings>();
  const std::wstring file = settings->GetLogDirectory(L"log.db3");
  Register(settings);
  Application().Initialize(L"Dirrow");
  for (const bool indexed : {false, true}) {
    TMeasure measures[2];
    const int64_t sizes[2] = {1000, rows};
    for (int size = 0; size < 2; ++size) {
      WriteOneRun(file, sizes[size], indexed);
      LogDataModule = std::make_unique<TLogDataModule>();
      std::vector<double> shown, counted;
      measures[size] = Measure(3, [&] {
        double all = 0;
        shown.push_back(HistoryWithDetails(all));
        counted.push_back(all);
      });
      LogDataModule.reset();
      std::sort(shown.begin(), shown.end());
      std::sort(counted.begin(), counted.end());
      measures[size].Milliseconds = shown[1];
      std::printf(
          "%s the indexes, one run of %lld rows: history with its details %.1f ms, with the count of the rows left out "
          "%.1f ms, memory +%.1f MB\n",
          indexed ? "With" : "Without", static_cast<long long>(sizes[size]), shown[1], counted[1],
          measures[size].MemoryGrowthMb);
    }
    std::printf("  ratio %.2f\n\n", measures[1].Milliseconds / measures[0].Milliseconds);
  }
  GlobalContainer().Clear();
  return 0;
}

double FileMb(const std::wstring& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<double>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) / 1048576.0;
}

int IndexesAlone(int configurations, int64_t rows, const std::wstring& fixtureFolder) {
  const auto settings = std::make_shared<TFakeSettings>();
  const std::wstring file = settings->GetLogDirectory(L"log.db3");
  ProvideLog(file, configurations, rows, fixtureFolder);
  const double before = FileMb(file);
  {
    // What each index costs in place, in one statement however long it holds the lock.
    TTSQLiteConnection connection(file);
    Dirrow::TIndexFigures figures;
    std::printf("Each index in one statement:");
    while (Dirrow::AddLogIndexesStep(connection, nullptr, &figures, INT_MAX) == Dirrow::TIndexStep::More)
      std::printf(" %.0f ms", figures.LastWriteMs);
    std::printf("; the file %.1f MB before, %.1f MB after\n", before, FileMb(file));
  }
  ProvideLog(file, configurations, rows, fixtureFolder);
  TTSQLiteConnection connection(file);
  Dirrow::TIndexFigures figures;
  const double start = NowMilliseconds();
  const bool done = Dirrow::AddLogIndexes(connection, nullptr, &figures);
  std::printf("As a start builds them: %s after %.0f ms, %d write transactions, the longest %.0f ms\n",
              done ? "all there" : "left as it is", NowMilliseconds() - start, figures.Transactions,
              figures.LongestWriteMs);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Each figure as soon as it is known, also when the output goes to a file.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc > 2 && std::wstring(argv[1]) == L"history")
    return HistoryAtScale(argv[2], argc > 3 ? std::wcstoll(argv[3], nullptr, 10) : 10000000);
  if (argc > 1 && std::wstring(argv[1]) == L"burst")
    return BurstOfSaves(argc > 2 ? static_cast<int>(std::wcstol(argv[2], nullptr, 10)) : 100,
                        argc > 3 ? static_cast<int>(std::wcstol(argv[3], nullptr, 10)) : 3);
  if (argc > 1 && std::wstring(argv[1]) == L"indexes")
    return IndexesAlone(argc > 2 ? static_cast<int>(std::wcstol(argv[2], nullptr, 10)) : 200,
                        argc > 3 ? std::wcstoll(argv[3], nullptr, 10) : 1000000, argc > 4 ? argv[4] : L"");
  if (argc > 1 && std::wstring(argv[1]) == L"onerun")
    return OneRun(argc > 2 ? std::wcstoll(argv[2], nullptr, 10) : 200000);
  const int configurations = argc > 1 ? static_cast<int>(std::wcstol(argv[1], nullptr, 10)) : 200;
  const int64_t rows = argc > 2 ? std::wcstoll(argv[2], nullptr, 10) : 1000000;
  const std::wstring fixtureFolder = argc > 3 ? argv[3] : L"";
  const auto settings = std::make_shared<TFakeSettings>();
  const std::wstring file = settings->GetLogDirectory(L"log.db3");
  const std::vector<std::wstring> names = Identifiers(configurations);

  std::printf("log.db3 without the index: %d configurations, %lld rows ...\n", configurations,
              static_cast<long long>(rows));
  ProvideLog(file, configurations, rows, fixtureFolder);

  const auto compare = [&](const char* title) {
    const TMeasure reference = Measure(3, [&] { GroupByIdentifier(file); });
    const TMeasure reload = Measure(3, [&] { ReloadSummary(file, names); });
    std::printf(
        "%s\n  GROUP BY Identifier query      %9.1f ms\n  reload's read of the log       %9.1f ms  "
        "ratio %.2f  memory +%.1f MB\n\n",
        title, reference.Milliseconds, reload.Milliseconds, reload.Milliseconds / reference.Milliseconds,
        reload.MemoryGrowthMb);
  };
  Register(settings);
  ResolveDatabase();
  Application().Initialize(L"Dirrow");
  LogDataModule = std::make_unique<TLogDataModule>();

  compare("Without the index:");
  const TMeasure historyShown = Measure(3, [] {
    TLogForm form;
    form.SetApplicationId(Identifier(0));
  });
  const TMeasure history = Measure(3, [] { History(); });
  std::printf(
      "  history window of one configuration: ready to show %.1f ms; all runs and the count %.1f ms, memory "
      "+%.1f MB\n\n",
      historyShown.Milliseconds, history.Milliseconds, history.MemoryGrowthMb);

  WriteConfigurations(*settings, configurations);
  // Starts on the old log, each with a launcher's run beside it, until the log has its indexes or
  // a start has left it as it is (a log too large to be indexed in time).
  for (int start = 1; start <= 3; ++start) {
    TLauncherRun launcher(settings);
    // As the program starts: the overview until it shows its tiles, then the program's end,
    // which gives the index build its share of the start.
    const double begun = NowMilliseconds();
    auto form = ShownOverview();
    const double shown = NowMilliseconds() - begun;
    form->FinishLogIndexes();
    form.reset();
    Settle();
    const double whole = NowMilliseconds() - begun;
    const bool indexed = [&] {
      TTSQLiteConnection connection(file);
      return Dirrow::HasIdentifierIndex(connection);
    }();
    std::printf(
        "Start %d on the old log: overview shown after %.0f ms, start ended after %.0f ms (indexes %s); a launcher's "
        "run beside it kept %lld of 4 rows\n",
        start, shown, whole, indexed ? "there" : "not yet there", static_cast<long long>(launcher.RowsKept(file)));
    if (indexed) break;
  }
  std::printf("\n");
  // The same log again, given its indexes with nothing else running.
  ProvideLog(file, configurations, rows, fixtureFolder);
  {
    TTSQLiteConnection connection(file);
    Dirrow::TIndexFigures figures;
    const double start = NowMilliseconds();
    const bool done = Dirrow::AddLogIndexes(connection, nullptr, &figures);
    std::printf("Adding the indexes alone: %s after %.0f ms in %d write transactions, the longest %.0f ms\n\n",
                done ? "all there" : "left as it is", NowMilliseconds() - start, figures.Transactions,
                figures.LongestWriteMs);
    AddIndexesAtOnce(connection);
  }
  compare("With the index:");

  const TMeasure indexedHistory = Measure(3, [] { History(); });
  std::printf("History window of one configuration (%lld rows): %.1f ms, memory +%.1f MB\n",
              static_cast<long long>(rows / configurations), indexedHistory.Milliseconds,
              indexedHistory.MemoryGrowthMb);
  LogDataModule.reset();

  const TMeasure fullOverview = Measure(3, [] { Overview(); });

  if (rows <= 2000000) {
    // Last of the log's, so that the memory it takes does not hide what the others take.
    const TMeasure whole = Measure(1, [&] { WholeTableRead(file); });
    std::printf(
        "\nBefore, per configuration: one whole-table read %.1f ms, memory +%.1f MB; a reload made %d of "
        "them\n",
        whole.Milliseconds, whole.MemoryGrowthMb, 2 * configurations);
  }

  // The tiles alone: an empty log, in the same file, which the program's connection keeps open.
  {
    TTSQLiteConnection connection(file);
    connection.Execute("DROP TABLE LogEntry;");
    CreateLogTable(connection);
  }
  const TMeasure plain = Measure(3, [&] { PlainChildWindows(configurations); });
  const TMeasure overview = Measure(3, [] { Overview(); });
  std::printf("\n%d tiles: overview on this log %.1f ms, on an empty log %.1f ms, ratio %.2f\n", configurations,
              fullOverview.Milliseconds, overview.Milliseconds, fullOverview.Milliseconds / overview.Milliseconds);
  std::printf("%d tiles on an empty log: overview %.1f ms, plain child windows %.1f ms, ratio %.2f\n", configurations,
              overview.Milliseconds, plain.Milliseconds, overview.Milliseconds / plain.Milliseconds);
  std::printf("\nStopping the directory monitor: %.1f ms\n", MonitorStop(settings->Folder()));
  ReleaseDatabase();
  GlobalContainer().Clear();
  return 0;
}
