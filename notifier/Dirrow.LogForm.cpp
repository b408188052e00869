#include "Dirrow.LogForm.h"

#include <commctrl.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "DataModule.h"
#include "Dirrow.LogSlices.h"
#include "Format.h"
#include "GnuGetText.Windows.h"
#include "GnuGetText.h"
#include "Quorvel.Interfaces.Log.h"
#include "Quorvel.Interfaces.Values.h"
#include "Quorvel.TextRules.h"
#include "Win32.h"
#include "WorkerThread.h"

namespace {

constexpr int ClientWidth = 906;
constexpr int ClientHeight = 871;
constexpr int TopHeight = 49;
constexpr int ListWidth = 209;
constexpr int ItemHeight = 19;
constexpr int LabelHeight = 20;
constexpr int LabelMargin = 3;
constexpr int FontPixels = 16;
// The smallest window still shows some details beside the list, and some lines of both.
constexpr int LeastDetailsWidth = 200;
constexpr int LeastListHeight = 5 * ItemHeight;
// Far more characters than a detail line can show at any width.
constexpr size_t MaxDetailLength = 1000;

const wchar_t* const PanelClass = L"Dirrow.Panel";
// Posted by the count's thread: WParam the count's number, LParam the runs counted.
constexpr UINT WM_RUNS_COUNTED = WM_APP + 1;
// Posted by the walk's thread when it has read more runs: WParam the walk's number.
constexpr UINT WM_RUNS_READ = WM_APP + 2;
// Posted by a read or deletion on its thread when it is done: WParam its number.
constexpr UINT WM_BACKGROUND_DONE = WM_APP + 3;
// How long the window's end waits for a read or a deletion: a cancelled statement ends at once,
// a wait for another program's lock within its step; one that is let go holds nothing of the
// window's and posts nothing, and a deletion's transaction that does not come to its commit
// leaves every run as it was.
constexpr DWORD WorkerStopMs = 1000;
const wchar_t* const ErrorMark = L"❎ ";
const wchar_t* const SuccessMark = L"✅ ";

// Every value travels as a bound parameter. A run is a row without parent; the index on
// (Identifier, ParentId, Id) makes each of these a seek, and with StartTime it holds the count.

// The runs whose start time has the stored length: a date of another shape (empty, huge, another
// format) leaves its run out of the list and out of the count. A full check of every date would
// cost seconds on years of runs; the count is read from the index alone, in pieces of runs.
const char* const RunCountBetween =
    "SELECT COUNT(*) FROM LogEntry WHERE Identifier = ?1 AND ParentId = 0 AND Id BETWEEN ?2 AND ?3 AND "
    "length(StartTime) IN (19, 23);";
// The run that ends a piece of the count, through the index; the caller binds ?3.
const char* const RunCountSliceEnd =
    "SELECT Id FROM LogEntry WHERE Identifier = ?3 AND ParentId = 0 AND Id >= ?1 ORDER BY Id LIMIT 1 OFFSET ?2;";
// Without the index: the rows of the identifier in one piece of the log, newest first.
const char* const RowsBetween =
    "SELECT Id, ParentId, EventId, StartTime, ErrorCode FROM LogEntry WHERE ROWID BETWEEN ?2 AND ?3 AND "
    "Identifier = ?1 ORDER BY ROWID DESC;";
const char* const RunsBefore =
    "SELECT Id, EventId, StartTime, ErrorCode FROM LogEntry WHERE Identifier = ?1 AND ParentId = 0 AND Id < ?2 "
    "ORDER BY Id DESC LIMIT ?3;";
const char* const RunsFrom =
    "SELECT Id, EventId, StartTime, ErrorCode FROM LogEntry WHERE Identifier = ?1 AND ParentId = 0 AND Id >= ?2 "
    "ORDER BY Id ASC LIMIT ?3;";
// The runs from ?2 to ?3 that get the check mark: their script started and none of their rows
// tells of a failure (as TLogData::HasError judges), counting the rows whose date has the stored
// length. Through the index of the rows that decide a mark, a few seeks per run, however many
// rows it has; each statement names the index, whose rows it must say it is about.
const char* const SuccessfulRunsBetween =
    "SELECT Id FROM LogEntry AS run WHERE Identifier = ?1 AND ParentId = 0 AND Id BETWEEN ?2 AND ?3 AND Id <> 0 AND "
    "EXISTS(SELECT 1 FROM LogEntry INDEXED BY LogEntryRunEvent WHERE Identifier = ?1 AND ParentId = run.Id AND "
    "EventId BETWEEN 3 AND 7 AND EventId = 4 AND length(StartTime) IN (19, 23)) AND NOT EXISTS(SELECT 1 FROM LogEntry "
    "INDEXED BY LogEntryRunEvent WHERE Identifier = ?1 AND ParentId = run.Id AND EventId BETWEEN 3 AND 7 AND "
    "(EventId IN (6, 7) OR (ErrorCode & 4294967295) <> 0) AND length(StartTime) IN (19, 23));";
// The same for a log that an older notifier indexed without it: summed up by the database in one
// pass over the runs' rows.
const char* const SuccessfulRunsByTheirRows =
    "SELECT ParentId FROM LogEntry WHERE Identifier = ?1 AND ParentId >= ?2 AND ParentId <= ?3 AND ParentId <> 0 "
    "AND length(StartTime) IN (19, 23) GROUP BY ParentId HAVING MAX(EventId = 4) AND NOT MAX(EventId IN (6, 7) OR "
    "(EventId IN (3, 4, 5) AND (ErrorCode & 4294967295) <> 0));";
const char* const HasRunEventIndex =
    "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'LogEntryRunEvent' AND tbl_name = 'LogEntry' "
    "COLLATE NOCASE;";
const char* const RunStart = "SELECT EventData FROM LogEntry WHERE Identifier = ?1 AND Id = ?2 AND ParentId = 0;";
const char* const RunRows =
    "SELECT Id, EventId, StartTime, ErrorCode, EventData FROM LogEntry WHERE Identifier = ?1 AND ParentId = ?2 "
    "ORDER BY Id LIMIT ?3;";
const char* const RunRowCount = "SELECT COUNT(*) FROM LogEntry WHERE Identifier = ?1 AND ParentId = ?2;";
// A font with the marks: on Windows through this face and its links, in the test prefix through
// the face it stands for.
const wchar_t* const MarkFontFace = L"Segoe UI Symbol";

// The row as the window needs it; event data only where it is shown. An event id beyond 32
// bits is none of ours and shows as an unknown event.
std::shared_ptr<ILogData> RowOf(int64_t id, int64_t eventId, TDateTime startTime, int64_t errorCode,
                                std::wstring eventData = {}) {
  return std::make_shared<TLogData>(id,
                                    eventId >= INT32_MIN && eventId <= INT32_MAX ? static_cast<int32_t>(eventId) : 0,
                                    startTime, std::move(eventData), static_cast<uint32_t>(errorCode));
}

// A panel only paints its background; the details panel holds the detail labels.
void RegisterPanelClass() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExW(instance, PanelClass, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = PanelClass;
  if (!::RegisterClassExW(&wc)) RaiseLastOSError(L"RegisterClassExW");
}

std::vector<TControlLayout> Layout() {
  using F = TLogForm;
  TControlLayout title{F::lblApplicationId,
                       L"STATIC",
                       L"",
                       2,
                       14,
                       ClientWidth - 4,
                       TopHeight - 28,
                       SS_CENTER | SS_NOPREFIX | SS_ENDELLIPSIS};
  title.Bold = true;
  return {
      title,
      // Below the title, which it leaves alone.
      {F::PanelTop, PanelClass, L"", 0, 0, ClientWidth, TopHeight, WS_CLIPSIBLINGS},
      {F::StartEvents, L"LISTBOX", L"", 0, TopHeight, ListWidth, ClientHeight - TopHeight,
       WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT},
      // One line per detail, drawn as the list needs them, however many a run has.
      {F::FlowPanel, L"LISTBOX", L"", ListWidth, TopHeight, ClientWidth - ListWidth, ClientHeight - TopHeight,
       WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOSEL | LBS_NOINTEGRALHEIGHT},
      {F::StatusBar1, STATUSCLASSNAMEW, L"", 0, ClientHeight - 20, ClientWidth, 20, 0},
  };
}

// One row of a piece of the walk, as read.
struct TWalkRow {
  int64_t Id;
  int64_t ParentId;
  int64_t EventId;
  std::wstring StartTime;
  int64_t ErrorCode;
};

// The runs among one piece's rows (newest first), each with its rows and its mark. A run's rows
// follow it in the log, so the walk, newest first, meets them before the run: they wait in
// `Waiting` until it comes. Rows or runs whose date cannot be read are not shown; `Counted`
// counts the runs as the count through the index does.
std::vector<TLogForm::TMarkedRun> RunsOfPiece(const std::vector<TWalkRow>& Rows,
                                              std::map<int64_t, std::vector<std::shared_ptr<ILogData>>>& Waiting,
                                              int64_t& Counted) {
  std::vector<TLogForm::TMarkedRun> runs;
  for (const TWalkRow& row : Rows) {
    const auto startTime = TryStorageTextToDateTime(row.StartTime);
    if (row.ParentId != 0) {
      if (startTime) Waiting[row.ParentId].push_back(RowOf(row.Id, row.EventId, *startTime, row.ErrorCode));
      continue;
    }
    if (row.StartTime.size() == 19 || row.StartTime.size() == 23) ++Counted;
    const auto waiting = Waiting.find(row.Id);
    if (!startTime) {
      if (waiting != Waiting.end()) Waiting.erase(waiting);
      continue;
    }
    const auto run = RowOf(row.Id, row.EventId, *startTime, row.ErrorCode);
    if (waiting != Waiting.end()) {
      // Met newest first; the details show them oldest first.
      for (auto child = waiting->second.rbegin(); child != waiting->second.rend(); ++child)
        run->AddSubEntry((*child)->GetId(), *child);
      Waiting.erase(waiting);
    }
    runs.emplace_back(run, run->HasError());
  }
  return runs;
}

TLogConnection& Connection() {
  // The window's reads open connections of their own, on the file of this one.
  if (!LogDataModule || !LogDataModule->LogConnection().Connected())
    throw EDatabaseError(SQLITE_MISUSE, Tr(L"The connection to the log database is not open"));
  return LogDataModule->LogConnection();
}

// The runs of one statement (?1 the identifier, ?2 a bound, ?3 a limit), each with the mark its
// rows give it.
std::vector<TLogForm::TMarkedRun> ReadRuns(TTSQLiteConnection& Connection, const std::wstring& Identifier,
                                           const char* Sql, int64_t Bound, int64_t Limit) {
  TLogDataContainer page;
  auto select = Connection.Prepare(Sql);
  select.Bind(1, Identifier).Bind(2, Bound).Bind(3, Limit);
  while (select.Step())
    if (const auto startTime = TryStorageTextToDateTime(select.ColumnText(2)))
      page.AddOrSetValue(select.ColumnInt64(0),
                         RowOf(select.ColumnInt64(0), select.ColumnInt64(1), *startTime, select.ColumnInt64(3)));
  std::vector<TLogForm::TMarkedRun> runs;
  if (page.GetEnumerator().empty()) return runs;
  // Each run's mark, for the whole page at once.
  const auto [first, last] = std::minmax(page.GetEnumerator().front().first, page.GetEnumerator().back().first);
  auto successful = Connection.Prepare(Connection.Prepare(HasRunEventIndex).Step() ? SuccessfulRunsBetween
                                                                                   : SuccessfulRunsByTheirRows);
  successful.Bind(1, Identifier).Bind(2, first).Bind(3, last);
  std::set<int64_t> succeeded;
  while (successful.Step()) succeeded.insert(successful.ColumnInt64(0));
  for (const auto& [id, run] : page.GetEnumerator()) runs.emplace_back(run, !succeeded.contains(id));
  return runs;
}

// A run as its details show it: with its event data and its rows, as many as the details show.
// `LeftOut` counts the rest; nothing when there are more that the index has yet to count
// (CountLeftOutRows). Without the index the walk brought the rows with the run: reading them
// again would go through the whole log.
std::shared_ptr<ILogData> ReadRunDetails(TTSQLiteConnection& Connection, const std::wstring& Identifier,
                                         const std::shared_ptr<ILogData>& Selected, bool Indexed,
                                         std::optional<int64_t>& LeftOut) {
  auto start = Connection.Prepare(RunStart);
  start.Bind(1, Identifier).Bind(2, Selected->GetId());
  const auto run = RowOf(Selected->GetId(), Selected->GetEventId(), Selected->GetStartTime(), Selected->GetErrorCode(),
                         start.Step() ? start.ColumnText(0) : L"");
  LeftOut = 0;
  if (!Indexed) {
    int64_t walked = 0;
    for (const auto& [id, child] : Selected->GetSubEntries())
      if (++walked <= TLogForm::MaxDetailRows) run->AddSubEntry(id, child);
    LeftOut = std::max<int64_t>(0, walked - TLogForm::MaxDetailRows);
    return run;
  }
  int64_t read = 0;
  auto rows = Connection.Prepare(RunRows);
  // One more than is shown tells whether there are more.
  rows.Bind(1, Identifier).Bind(2, run->GetId()).Bind(3, int64_t{TLogForm::MaxDetailRows + 1});
  while (rows.Step()) {
    if (++read > TLogForm::MaxDetailRows) {
      LeftOut.reset();
      break;
    }
    if (const auto startTime = TryStorageTextToDateTime(rows.ColumnText(2)))
      run->AddSubEntry(rows.ColumnInt64(0), RowOf(rows.ColumnInt64(0), rows.ColumnInt64(1), *startTime,
                                                  rows.ColumnInt64(3), rows.ColumnText(4)));
  }
  return run;
}

}  // namespace

TLogForm::TLogForm() {
  CreateHandle(L"Dirrow.LogForm", 0, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, L"History", CW_USEDEFAULT, CW_USEDEFAULT, 0,
               0, nullptr);
  FormCreate();
}

// What one background work brings, filled on its thread and taken on the window's thread.
struct TLogForm::TDelivery {
  std::mutex Lock;
  TApply Apply;
  std::exception_ptr Error;
};

struct TLogForm::TWalkedRuns {
  std::mutex Lock;
  // Newest first, each older than all before it.
  std::vector<TMarkedRun> Runs;
  bool Done = false;
  int64_t Count = 0;
  std::exception_ptr Error;
};

TLogForm::~TLogForm() {
  // All are told at once, then joined: each statement ends at once. What a deletion has deleted
  // are whole runs.
  EndWork();
  for (auto* thread : WorkThreads()) thread->reset();
  ::RemoveWindowSubclass(Control(StartEvents), &TLogForm::StartEventsProc, 0);
}

std::vector<std::unique_ptr<TWorkerThread>*> TLogForm::WorkThreads() {
  std::vector<std::unique_ptr<TWorkerThread>*> threads{&FWalker, &FCounter};
  for (TBackground* kind : {&FLoader, &FOlderLoader, &FDetailsReader, &FRowCounter, &FDeleter})
    threads.push_back(&kind->Thread);
  return threads;
}

void TLogForm::EndWork() {
  for (auto* thread : WorkThreads())
    if (*thread) (*thread)->RequestCancel();
}

void TLogForm::FormCreate() {
  RegisterPanelClass();
  SetClientSizeCentred(ClientWidth, ClientHeight);
  CreateLayout(Layout(), L"Roboto Lt", FontPixels);
  SetItemHeights();
  // One panel as wide as the bar, so that the count is never cut off in any language: a panel of
  // 120 pixels would cut "%d records found" (about 130 to 150 pixels) and its German text (160 to
  // 185) alike.
  int parts[] = {-1};
  ::SendMessageW(Control(StatusBar1), SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
  FPopupMenu.Reset(::CreatePopupMenu());
  if (!FPopupMenu) RaiseLastOSError(L"CreatePopupMenu");
  ::AppendMenuW(FPopupMenu.Get(), MF_STRING, mnuDeleteThisRecord, Tr(L"Delete this record").c_str());
  ::AppendMenuW(FPopupMenu.Get(), MF_STRING, actDeleteThisAndOlderRecords1,
                Tr(L"Delete this and all oder records").c_str());
  TranslateComponent(Handle(), Tr);
  AlignControls();
  // The list asks for older runs when it reaches its top.
  ::SetWindowSubclass(Control(StartEvents), &TLogForm::StartEventsProc, 0, reinterpret_cast<DWORD_PTR>(this));
  // Esc closes the window.
  EnableDialogKeys(0);
}

void TLogForm::AlignControls() {
  RECT client;
  ::GetClientRect(Handle(), &client);
  const HWND status = Control(StatusBar1);
  ::SendMessageW(status, WM_SIZE, 0, 0);
  RECT statusBounds;
  ::GetWindowRect(status, &statusBounds);
  const int bottom = static_cast<int>(client.bottom - (statusBounds.bottom - statusBounds.top));
  const int top = Scale(TopHeight);
  const int listWidth = Scale(ListWidth);
  const int height = std::max(0, bottom - top);
  ::SetWindowPos(Control(PanelTop), nullptr, 0, 0, static_cast<int>(client.right), top, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(Control(lblApplicationId), nullptr, Scale(2), Scale(14),
                 std::max(0, static_cast<int>(client.right) - Scale(4)), top - Scale(28),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // A centred text moves with every width: the whole title is drawn again, not only what the
  // new size uncovered.
  ::InvalidateRect(Control(lblApplicationId), nullptr, TRUE);
  ::SetWindowPos(Control(StartEvents), nullptr, 0, top, listWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(Control(FlowPanel), nullptr, listWidth, top, std::max(0, static_cast<int>(client.right) - listWidth),
                 height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLogForm::SetItemHeights() {
  ::SendMessageW(Control(StartEvents), LB_SETITEMHEIGHT, 0, Scale(ItemHeight));
  ::SendMessageW(Control(FlowPanel), LB_SETITEMHEIGHT, 0, Scale(LabelHeight));
  FMarkFont.Reset(::CreateFontW(-Scale(FontPixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                MarkFontFace));
}

int TLogForm::ListCount() const { return static_cast<int>(::SendMessageW(Control(StartEvents), LB_GETCOUNT, 0, 0)); }

int TLogForm::ListSelection() const {
  return static_cast<int>(::SendMessageW(Control(StartEvents), LB_GETCURSEL, 0, 0));
}

void TLogForm::SetApplicationId(const std::wstring& ApplicationId) {
  FApplicationId = ApplicationId;
  SetControlText(lblApplicationId, Format(Tr(L"Log for application %s"), {ApplicationId}));
  FOnRowSelected = [this] { ShowDetails(); };
  LoadLog(0, [this] {
    if (ListCount() > 0) SelectRow(ListCount() - 1);
  });
}

void TLogForm::RunInBackground(TBackground& Kind, const wchar_t* Name, TBackgroundWork Work) {
  // Raises while the connection is closed, before anything starts.
  const std::wstring file = Connection().Database();
  // The work of this kind before is no longer wanted: it ends within its piece.
  EndBackground(Kind);
  const HWND window = Handle();
  const WPARAM number = ++FDeliveryNumber;
  auto delivery = std::make_shared<TDelivery>();
  FDeliveries.emplace(number, delivery);
  Kind.Number = number;
  Kind.Thread = std::make_unique<TWorkerThread>(
      Name,
      [file, window, number, delivery, work = std::move(Work)](HANDLE cancel) {
        TApply apply;
        std::exception_ptr error;
        try {
          TTSQLiteConnection connection = Dirrow::OpenWorkerConnection(file, cancel);
          if (!Dirrow::ReadPastLocks(cancel, [&] { apply = work(connection, cancel); })) return;
        } catch (...) {
          error = std::current_exception();
        }
        if (CancelRequested(cancel)) return;
        {
          const std::lock_guard<std::mutex> lock(delivery->Lock);
          delivery->Apply = std::move(apply);
          delivery->Error = error;
        }
        ::PostMessageW(window, WM_BACKGROUND_DONE, number, 0);
      },
      WorkerStopMs);
}

void TLogForm::TakeDelivery(WPARAM Number) {
  const auto found = FDeliveries.find(Number);
  // Work that was replaced or ended before it came.
  if (found == FDeliveries.end()) return;
  const std::shared_ptr<TDelivery> delivery = found->second;
  FDeliveries.erase(found);
  TApply apply;
  std::exception_ptr error;
  {
    const std::lock_guard<std::mutex> lock(delivery->Lock);
    apply = std::move(delivery->Apply);
    error = delivery->Error;
  }
  if (error) std::rethrow_exception(error);
  if (apply) apply();
}

void TLogForm::LoadLog(int64_t FromId, TApply Then) {
  ::SendMessageW(Control(StatusBar1), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L""));
  RunInBackground(FLoader, L"Dirrow.RunPage",
                  [this, identifier = FApplicationId, FromId, then = std::move(Then)](TTSQLiteConnection& connection,
                                                                                      HANDLE) -> TApply {
                    const bool indexed = Dirrow::HasRunIndex(connection);
                    std::vector<TMarkedRun> runs;
                    if (indexed) {
                      runs = FromId ? ReadRuns(connection, identifier, RunsFrom, FromId, -1)
                                    : ReadRuns(connection, identifier, RunsBefore, INT64_MAX, PageSize);
                      if (!FromId) std::reverse(runs.begin(), runs.end());
                    }
                    // Applied on the window's thread, while the window is there.
                    return [this, indexed, FromId, runs = std::move(runs), then] {
                      FIndexed = indexed;
                      if (!FIndexed) {
                        WalkRuns();
                        FillList();
                        then();
                        return;
                      }
                      FRuns.assign(runs.begin(), runs.end());
                      // A short newest page is all there is; after a deletion older runs may be left.
                      FOlderRunsLeft = FromId || runs.size() == static_cast<size_t>(PageSize);
                      FillList();
                      then();
                      CountRuns();
                    };
                  });
}

void TLogForm::CountRuns() {
  ::SendMessageW(Control(StatusBar1), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L""));
  // The count before is no longer wanted: it ends within its piece.
  FCounter.reset();
  const std::wstring file = Connection().Database();
  const std::wstring identifier = FApplicationId;
  const HWND window = Handle();
  const WPARAM number = ++FCountNumber;
  // Counting years of runs takes seconds under load: on a thread of its own, with a connection
  // of its own, so that the window shows at once and the count follows; piece by piece, so that
  // a launcher's row never waits for all of it.
  FCounter = std::make_unique<TWorkerThread>(
      L"Dirrow.RunCount",
      [file, identifier, window, number](HANDLE cancel) {
        TTSQLiteConnection connection = Dirrow::OpenWorkerConnection(file, cancel);
        int64_t counted = 0;
        bool more = true;
        int64_t low = 0;
        int64_t high = 0;
        std::unique_ptr<Dirrow::TLogSlices> slices;
        std::unique_ptr<TTStatement> count;
        if (!Dirrow::ReadPastLocks(cancel, [&] {
              auto sliceEnd = connection.Prepare(RunCountSliceEnd);
              sliceEnd.Bind(3, identifier);
              slices = std::make_unique<Dirrow::TLogSlices>(std::move(sliceEnd), false);
              count = std::make_unique<TTStatement>(connection.Prepare(RunCountBetween));
              count->Bind(1, identifier);
            }))
          return;
        while (Dirrow::ReadPastLocks(cancel, [&] { more = slices->Next(low, high); }) && more)
          if (!Dirrow::ReadPastLocks(cancel, [&] {
                count->Reset();
                count->Bind(2, low).Bind(3, high);
                if (count->Step()) counted += count->ColumnInt64(0);
                count->Reset();
              }))
            return;
        if (!CancelRequested(cancel)) ::PostMessageW(window, WM_RUNS_COUNTED, number, static_cast<LPARAM>(counted));
      },
      WorkerStopMs);
}

void TLogForm::WalkRuns() {
  ::SendMessageW(Control(StatusBar1), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L""));
  // A walk before (a reload after a deletion) ends within its piece.
  FWalker.reset();
  FRuns.clear();
  FOlderRunsLeft = false;
  const std::wstring file = Connection().Database();
  const std::wstring identifier = FApplicationId;
  const HWND window = Handle();
  const WPARAM number = ++FCountNumber;
  FWalked = std::make_shared<TWalkedRuns>();
  FWalker = std::make_unique<TWorkerThread>(
      L"Dirrow.RunWalk",
      [file, identifier, window, number, walked = FWalked](HANDLE cancel) {
        const auto hand = [&](std::vector<TMarkedRun> runs, bool done, int64_t count, std::exception_ptr error) {
          {
            const std::lock_guard<std::mutex> lock(walked->Lock);
            for (auto& run : runs) walked->Runs.push_back(std::move(run));
            walked->Done = done;
            walked->Count = count;
            walked->Error = error;
          }
          ::PostMessageW(window, WM_RUNS_READ, number, 0);
        };
        int64_t counted = 0;
        try {
          TTSQLiteConnection connection = Dirrow::OpenWorkerConnection(file, cancel);
          std::map<int64_t, std::vector<std::shared_ptr<ILogData>>> waiting;
          std::vector<TWalkRow> rows;
          bool more = true;
          int64_t low = 0;
          int64_t high = 0;
          std::unique_ptr<Dirrow::TLogSlices> slices;
          std::unique_ptr<TTStatement> select;
          if (!Dirrow::ReadPastLocks(cancel, [&] {
                slices = std::make_unique<Dirrow::TLogSlices>(Dirrow::RowIdSlices(connection, true));
                select = std::make_unique<TTStatement>(connection.Prepare(RowsBetween));
                select->Bind(1, identifier);
              }))
            return;
          while (Dirrow::ReadPastLocks(cancel, [&] { more = slices->Next(low, high); }) && more) {
            if (!Dirrow::ReadPastLocks(cancel, [&] {
                  rows.clear();
                  select->Reset();
                  select->Bind(2, low).Bind(3, high);
                  while (select->Step())
                    rows.push_back({select->ColumnInt64(0), select->ColumnInt64(1), select->ColumnInt64(2),
                                    select->ColumnText(3), select->ColumnInt64(4)});
                  select->Reset();
                }))
              return;
            auto runs = RunsOfPiece(rows, waiting, counted);
            if (!runs.empty()) hand(std::move(runs), false, counted, nullptr);
          }
          if (!CancelRequested(cancel)) hand({}, true, counted, nullptr);
        } catch (...) {
          // A statement that the window's end interrupted tells nobody.
          if (!CancelRequested(cancel)) hand({}, true, counted, std::current_exception());
        }
      },
      WorkerStopMs);
}

void TLogForm::TakeWalkedRuns() {
  std::vector<TMarkedRun> runs;
  bool done = false;
  int64_t count = 0;
  std::exception_ptr error;
  {
    const std::lock_guard<std::mutex> lock(FWalked->Lock);
    runs.swap(FWalked->Runs);
    done = FWalked->Done;
    count = FWalked->Count;
    error = FWalked->Error;
  }
  const bool first = FRuns.empty();
  InsertOlderRuns(std::move(runs));
  // The newest run is shown as soon as it is there.
  if (first && ListCount() > 0) SelectRow(ListCount() - 1);
  if (error) std::rethrow_exception(error);
  if (done) ShowCount(count);
}

std::wstring TLogForm::ListLine(int Index) const {
  const auto& [run, failed] = FRuns[static_cast<size_t>(Index)];
  return IfThen<std::wstring>::Get(failed, ErrorMark, SuccessMark) + run->GetCaption();
}

void TLogForm::FillList() {
  const HWND list = Control(StartEvents);
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  FShownIndex = -1;
  ClearDetails();
  // Line i shows the i-th run, so each line reaches its own run, also when two runs share a
  // caption.
  for (int i = 0; i < static_cast<int>(FRuns.size()); ++i)
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ListLine(i).c_str()));
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
  StartEventsClick();
}

void TLogForm::LoadOlderRuns() {
  // One page at a time, and none while the list is being loaded anew.
  if (!FOlderRunsLeft || FRuns.empty() || Reading(FLoader) || Reading(FOlderLoader)) return;
  RunInBackground(FOlderLoader, L"Dirrow.OlderRuns",
                  [this, identifier = FApplicationId, before = FRuns.front().first->GetId()](
                      TTSQLiteConnection& connection, HANDLE) -> TApply {
                    auto older = ReadRuns(connection, identifier, RunsBefore, before, PageSize);
                    return [this, older = std::move(older)]() mutable {
                      FOlderRunsLeft = older.size() == static_cast<size_t>(PageSize);
                      InsertOlderRuns(std::move(older));
                    };
                  });
}

void TLogForm::InsertOlderRuns(std::vector<TMarkedRun> Older) {
  if (Older.empty()) return;
  const HWND list = Control(StartEvents);
  const int added = static_cast<int>(Older.size());
  // The same lines stay in view and selected, now further down.
  const auto top = static_cast<WPARAM>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0)) + Older.size();
  const int selected = ListSelection();
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // Read newest first: each goes in front of the one read before it.
  for (auto& run : Older) {
    FRuns.push_front(std::move(run));
    ::SendMessageW(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(ListLine(0).c_str()));
  }
  if (selected >= 0) ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected) + Older.size(), 0);
  ::SendMessageW(list, LB_SETTOPINDEX, top, 0);
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
  if (FIndex >= 0) FIndex += added;
  if (FShownIndex >= 0) FShownIndex += added;
}

LRESULT CALLBACK TLogForm::StartEventsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR data) {
  const LRESULT result = ::DefSubclassProc(hwnd, message, wParam, lParam);
  if ((message == WM_VSCROLL || message == WM_MOUSEWHEEL || message == WM_KEYDOWN) &&
      ::SendMessageW(hwnd, LB_GETTOPINDEX, 0, 0) == 0) {
    auto* form = reinterpret_cast<TLogForm*>(data);
    CallGuarded([form] { form->LoadOlderRuns(); });
  }
  return result;
}

void TLogForm::SelectRow(int Index) {
  const int count = ListCount();
  if (count == 0) return;
  Index = std::clamp(Index, 0, count - 1);
  if (ListSelection() != Index) ::SendMessageW(Control(StartEvents), LB_SETCURSEL, static_cast<WPARAM>(Index), 0);
  if (FShownIndex == Index) return;
  FIndex = Index;
  if (FOnRowSelected) {
    FShownIndex = Index;
    FOnRowSelected();
  }
}

std::shared_ptr<ILogData> TLogForm::GetSelectedEntry() {
  const int selected = ListSelection();
  if (selected < 0 || selected >= ListCount() || FIndex < 0 || FIndex >= ListCount()) return nullptr;
  return static_cast<size_t>(FIndex) < FRuns.size() ? FRuns[static_cast<size_t>(FIndex)].first : nullptr;
}

void TLogForm::ClearDetails() { ::SendMessageW(Control(FlowPanel), LB_RESETCONTENT, 0, 0); }

void TLogForm::ShowDetails() {
  ClearDetails();
  // A count of the rows not shown belongs to the details before.
  EndBackground(FRowCounter);
  const auto selected = GetSelectedEntry();
  if (!selected) {
    EndBackground(FDetailsReader);
    return;
  }
  RunInBackground(FDetailsReader, L"Dirrow.RunDetails",
                  [this, identifier = FApplicationId, selected, indexed = FIndexed](TTSQLiteConnection& connection,
                                                                                    HANDLE) -> TApply {
                    std::optional<int64_t> leftOut;
                    auto run = ReadRunDetails(connection, identifier, selected, indexed, leftOut);
                    return [this, selected, run, leftOut] {
                      // Another run was selected meanwhile: its own read shows it.
                      if (GetSelectedEntry() != selected) return;
                      FillDetails(run, leftOut.value_or(0));
                      if (!leftOut) CountLeftOutRows(selected);
                    };
                  });
}

void TLogForm::CountLeftOutRows(const std::shared_ptr<ILogData>& Selected) {
  RunInBackground(FRowCounter, L"Dirrow.RunRowCount",
                  [this, identifier = FApplicationId, Selected](TTSQLiteConnection& connection, HANDLE) -> TApply {
                    auto count = connection.Prepare(RunRowCount);
                    count.Bind(1, identifier).Bind(2, Selected->GetId());
                    const int64_t leftOut = count.Step() ? count.ColumnInt64(0) - MaxDetailRows : 0;
                    return [this, Selected, leftOut] {
                      if (GetSelectedEntry() == Selected && leftOut > 0) AddLeftOutLine(leftOut);
                    };
                  });
}

void TLogForm::EndBackground(TBackground& Kind) {
  Kind.Thread.reset();
  FDeliveries.erase(Kind.Number);
}

void TLogForm::AddDetailLine(const std::wstring& Text) {
  // A huge event text is cut before it reaches the list, which would measure all of it.
  ::SendMessageW(Control(FlowPanel), LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(ShortPrefix(Text, MaxDetailLength).c_str()));
}

void TLogForm::AddLeftOutLine(int64_t LeftOut) {
  AddDetailLine(LeftOut == 1 ? Tr(L"1 more row of this run is not shown")
                             : Format(Tr(L"%d more rows of this run are not shown"), {LeftOut}));
}

void TLogForm::FillDetails(const std::shared_ptr<ILogData>& Run, int64_t LeftOut) {
  const HWND details = Control(FlowPanel);
  ::SendMessageW(details, WM_SETREDRAW, FALSE, 0);
  ClearDetails();
  struct TRedraw {
    HWND List;
    ~TRedraw() {
      ::SendMessageW(List, WM_SETREDRAW, TRUE, 0);
      ::InvalidateRect(List, nullptr, TRUE);
    }
  } redraw{details};
  const TDateTime runStart = Run->GetStartTime();
  const TDateTime scriptStart = Run->GetScriptStartTime();
  AddDetailLine(Run->GetDescription(runStart, scriptStart));
  for (const auto& item : Run->GetEventDataItems()) AddDetailLine(L"  " + item);
  const auto& children = Run->GetSubEntries();
  for (const auto& [id, child] : children) {
    AddDetailLine(child->GetDescription(runStart, scriptStart));
    if (const uint32_t code = child->GetErrorCode())
      AddDetailLine(Format(Tr(L"❎ A windows error occured: %s (%x)"), {SystemErrorMessage(code), code}));
  }
  if (children.empty()) AddDetailLine(Tr(L"❎ No more information was recorded for this run"));
  if (LeftOut > 0) AddLeftOutLine(LeftOut);
}

void TLogForm::StartEventsClick() { SelectRow(ListSelection()); }

void TLogForm::StartEventsContextMenu(POINT at) {
  const HWND list = Control(StartEvents);
  POINT point = at;
  if (at.x == -1 && at.y == -1) {
    // From the keyboard: at the selected line, or the list's corner.
    RECT line{};
    const int selected = ListSelection();
    if (selected >= 0)
      ::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&line));
    point = {line.left, line.bottom};
    ::ClientToScreen(list, &point);
  } else {
    // The menu acts on the line under the mouse; below the last line the selection stays.
    POINT local = point;
    ::ScreenToClient(list, &local);
    const auto hit = ::SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(local.x, local.y));
    RECT line{};
    if (HIWORD(hit) == 0 &&
        ::SendMessageW(list, LB_GETITEMRECT, LOWORD(hit), reinterpret_cast<LPARAM>(&line)) != LB_ERR &&
        ::PtInRect(&line, local))
      SelectRow(LOWORD(hit));
  }
  ::TrackPopupMenu(FPopupMenu.Get(), TPM_RIGHTBUTTON, point.x, point.y, 0, Handle(), nullptr);
}

void TLogForm::DrawListItem(const DRAWITEMSTRUCT& item) {
  if (item.itemID == static_cast<UINT>(-1)) return;
  const HDC dc = item.hDC;
  const RECT bounds = item.rcItem;
  // The style's colours, as the list asks its parent for them.
  const auto background = reinterpret_cast<HBRUSH>(::SendMessageW(
      Handle(), WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(item.hwndItem)));
  const bool isRun = item.CtlID == StartEvents;
  // The selected run on the inactive caption's gradient colour, light on Windows, in its red or green.
  const bool selected = isRun && (item.itemState & ODS_SELECTED);
  ::FillRect(dc, &bounds, selected ? ::GetSysColorBrush(COLOR_GRADIENTINACTIVECAPTION) : background);
  const auto length = ::SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0);
  std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(std::max<LRESULT>(
      ::SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data())), 0)));
  if (isRun) ::SetTextColor(dc, IfThen<COLORREF>::Get(text.starts_with(ErrorMark), RGB(255, 0, 0), RGB(0, 128, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  RECT rest = bounds;
  rest.left += Scale(LabelMargin);
  // The mark from the font that has it, the text after it from the list's own.
  const std::wstring_view mark = text.starts_with(ErrorMark)     ? ErrorMark
                                 : text.starts_with(SuccessMark) ? SuccessMark
                                                                 : L"";
  if (!mark.empty()) {
    const TSelectedObject markFont(dc, FMarkFont.Get());
    ::DrawTextW(dc, mark.data(), static_cast<int>(mark.size()), &rest, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, mark.data(), static_cast<int>(mark.size()), &extent);
    rest.left += extent.cx;
  }
  ::DrawTextW(dc, text.c_str() + mark.size(), static_cast<int>(text.size() - mark.size()), &rest,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
  if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &bounds);
}

void TLogForm::DeleteAndReload(Dirrow::TRunsToDelete Which, int64_t RecordId, int64_t FromId, int Line) {
  RunInBackground(FDeleter, L"Dirrow.RunDelete",
                  [this, identifier = FApplicationId, Which, RecordId, FromId, Line](TTSQLiteConnection& connection,
                                                                                     HANDLE cancel) -> TApply {
                    std::exception_ptr error;
                    try {
                      if (!Dirrow::DeleteRuns(connection, cancel, identifier, RecordId, Which)) return {};
                    } catch (const Exception& failure) {
                      error = std::make_exception_ptr(
                          Exception(Format(Tr(L"The runs were not deleted completely: %s"), {failure.Message()})));
                    }
                    // The list shows what is left, whether or not all went.
                    return [this, error, FromId, Line] {
                      LoadLog(FromId, [this, Line] { SelectRow(Line); });
                      if (error) std::rethrow_exception(error);
                    };
                  });
}

void TLogForm::actDeleteThisRecordExecute() {
  // One deletion at a time: the list shows the runs as they were until it is done.
  if (Reading(FDeleter)) return;
  const int remembered = ListSelection();
  // The list keeps the runs it showed, less this one.
  if (const auto run = GetSelectedEntry())
    DeleteAndReload(Dirrow::TRunsToDelete::This, run->GetId(), FRuns.front().first->GetId(), remembered);
  else
    SelectRow(remembered);
}

void TLogForm::actDeleteThisAndOlderRecordsExecute() {
  if (Reading(FDeleter)) return;
  // What is left are the runs after this one, all of them shown before.
  if (const auto run = GetSelectedEntry())
    DeleteAndReload(Dirrow::TRunsToDelete::ThisAndOlder, run->GetId(), run->GetId() + 1, 0);
  else
    SelectRow(0);
}

bool TLogForm::Reading(const TBackground& Kind) const { return FDeliveries.contains(Kind.Number); }

void TLogForm::OnCommand(int id, int notifyCode) {
  switch (id) {
    case StartEvents:
      if (notifyCode == LBN_SELCHANGE) StartEventsClick();
      break;
    case mnuDeleteThisRecord: actDeleteThisRecordExecute(); break;
    case actDeleteThisAndOlderRecords1: actDeleteThisAndOlderRecordsExecute(); break;
    case IDCANCEL: Hide(); break;
  }
}

bool TLogForm::OnDrawItem(const DRAWITEMSTRUCT& item) {
  if (item.CtlID != StartEvents && item.CtlID != FlowPanel) return false;
  DrawListItem(item);
  return true;
}

bool TLogForm::OnContextMenu(HWND source, POINT at) {
  if (source != Control(StartEvents)) return false;
  StartEventsContextMenu(at);
  return true;
}

bool TLogForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message == WM_BACKGROUND_DONE) {
    result = 0;
    TakeDelivery(wParam);
    return true;
  }
  if (message != WM_RUNS_COUNTED && message != WM_RUNS_READ) return false;
  result = 0;
  // Only what the list shows now: an older read that arrives late is dropped.
  if (wParam != FCountNumber) return true;
  if (message == WM_RUNS_COUNTED)
    ShowCount(static_cast<int64_t>(lParam));
  else
    TakeWalkedRuns();
  return true;
}

void TLogForm::ShowCount(int64_t Count) {
  ::SendMessageW(Control(StatusBar1), SB_SETTEXTW, 0,
                 reinterpret_cast<LPARAM>(Format(Tr(L"%d records found"), {Count}).c_str()));
}

void TLogForm::OnSize(int, int) { AlignControls(); }

SIZE TLogForm::OnMinimumClientSize() {
  // Not before the status bar exists.
  const HWND status = Control(StatusBar1);
  if (!status) return {0, 0};
  RECT bar;
  ::GetWindowRect(status, &bar);
  return {Scale(ListWidth + LeastDetailsWidth), Scale(TopHeight + LeastListHeight) + (bar.bottom - bar.top)};
}

void TLogForm::OnSetFocus() { ::SetFocus(Control(StartEvents)); }

void TLogForm::OnDpiChanged() {
  SetItemHeights();
  AlignControls();
}
