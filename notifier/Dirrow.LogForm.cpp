#include "Dirrow.LogForm.h"

#include <commctrl.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>

#include "DataModule.h"
#include "Format.h"
#include "GnuGetText.Windows.h"
#include "GnuGetText.h"
#include "Quorvel.Interfaces.h"
#include "Quorvel.TextRules.h"
#include "Win32.h"

namespace {

constexpr int ClientWidth = 906;
constexpr int ClientHeight = 871;
constexpr int TopHeight = 49;
constexpr int ListWidth = 209;
constexpr int ItemHeight = 19;
constexpr int PanelPadding = 3;
constexpr int LabelHeight = 20;
constexpr int LabelMargin = 3;
// Far more characters than a detail line can show at any width.
constexpr size_t MaxDetailLength = 1000;

const wchar_t* const PanelClass = L"Dirrow.Panel";
const wchar_t* const ErrorMark = L"❎ ";
const wchar_t* const SuccessMark = L"✅ ";

// Every value travels as a bound parameter.
const char* const LogQuery =
    "SELECT Id, ParentId, EventId, StartTime, EventData, ErrorCode FROM LogEntry WHERE Identifier = ?1 ORDER BY Id "
    "ASC;";
const char* const LogDeleteSingle = "DELETE FROM LogEntry WHERE (Identifier = ?1) AND (Id = ?2 OR ParentId = ?2);";
// "This and older" as the list shows it: the runs up to this one in row order, each with all its
// rows. Start times are local and may go backwards, and an older run may end after a newer one
// started, so comparing times would delete newer runs or leave older runs' rows behind.
const char* const LogDeleteMultiple =
    "DELETE FROM LogEntry WHERE (Identifier = ?1) AND "
    "((ParentId = 0 AND Id <= ?2) OR (ParentId <> 0 AND ParentId <= ?2));";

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
      {F::FlowPanel, PanelClass, L"", ListWidth, TopHeight, ClientWidth - ListWidth, ClientHeight - TopHeight,
       WS_CLIPCHILDREN},
      {F::StatusBar1, STATUSCLASSNAMEW, L"", 0, ClientHeight - 20, ClientWidth, 20, 0},
  };
}

TLogConnection& Connection() {
  if (!LogDataModule) throw EDatabaseError(SQLITE_MISUSE, Tr(L"The connection to the log database is not open"));
  return LogDataModule->LogConnection();
}

}  // namespace

TLogForm::TLogForm() {
  CreateHandle(L"Dirrow.LogForm", 0, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, L"History", CW_USEDEFAULT, CW_USEDEFAULT, 0,
               0, nullptr);
  FormCreate();
}

TLogForm::~TLogForm() = default;

void TLogForm::FormCreate() {
  RegisterPanelClass();
  SetClientSizeCentred(ClientWidth, ClientHeight);
  CreateLayout(Layout(), L"Roboto Lt", 16);
  ::SendMessageW(Control(StartEvents), LB_SETITEMHEIGHT, 0, Scale(ItemHeight));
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
  FLog = std::make_shared<TLogDataContainer>();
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
  ::SetWindowPos(Control(StartEvents), nullptr, 0, top, listWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(Control(FlowPanel), nullptr, listWidth, top, std::max(0, static_cast<int>(client.right) - listWidth),
                 height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TLogForm::ListCount() const { return static_cast<int>(::SendMessageW(Control(StartEvents), LB_GETCOUNT, 0, 0)); }

int TLogForm::ListSelection() const {
  return static_cast<int>(::SendMessageW(Control(StartEvents), LB_GETCURSEL, 0, 0));
}

void TLogForm::SetApplicationId(const std::wstring& ApplicationId) {
  FApplicationId = ApplicationId;
  SetControlText(lblApplicationId, Format(Tr(L"Log for application %s"), {ApplicationId}));
  LoadLog();
  FillList();
  FOnRowSelected = [this] { ShowDetails(); };
  if (ListCount() > 0) SelectRow(ListCount() - 1);
}

void TLogForm::LoadLog() {
  FLog = std::make_shared<TLogDataContainer>();
  auto query = Connection().Prepare(LogQuery);
  query.Bind(1, FApplicationId);
  int runs = 0;
  while (query.Step()) {
    // A row another program wrote with a date that cannot be read is left out, and with a start
    // row its events: what remains is shown.
    const auto startTime = TryStorageTextToDateTime(query.ColumnText(3));
    if (!startTime) continue;
    const int64_t id = query.ColumnInt64(0);
    const int64_t parentId = query.ColumnInt64(1);
    const int64_t eventId = query.ColumnInt64(2);
    // An event id beyond 32 bits is none of ours; it is shown as an unknown event.
    auto row =
        std::make_shared<TLogData>(id, eventId >= INT32_MIN && eventId <= INT32_MAX ? static_cast<int32_t>(eventId) : 0,
                                   *startTime, query.ColumnText(4), static_cast<uint32_t>(query.ColumnInt64(5)));
    if (parentId == 0) {
      FLog->AddOrSetValue(id, row);
      ++runs;
    } else if (const auto run = FLog->FindById(parentId)) {
      // A row whose run is not loaded is not shown.
      run->AddSubEntry(id, row);
    }
  }
  ::SendMessageW(Control(StatusBar1), SB_SETTEXTW, 0,
                 reinterpret_cast<LPARAM>(Format(Tr(L"%d records found"), {runs}).c_str()));
}

void TLogForm::FillList() {
  const HWND list = Control(StartEvents);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  FShownIndex = -1;
  ClearDetails();
  // Line i shows the i-th run, so each line reaches its own run, also when two runs share a
  // caption.
  for (const auto& [id, run] : FLog->GetEnumerator()) {
    const std::wstring line = IfThen<std::wstring>::Get(run->HasError(), ErrorMark, SuccessMark) + run->GetCaption();
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  StartEventsClick();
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
  const auto& runs = FLog->GetEnumerator();
  return static_cast<size_t>(FIndex) < runs.size() ? runs[static_cast<size_t>(FIndex)].second : nullptr;
}

void TLogForm::ClearDetails() {
  const HWND panel = Control(FlowPanel);
  while (const HWND label = ::GetWindow(panel, GW_CHILD)) ::DestroyWindow(label);
}

void TLogForm::AddDetail(const std::wstring& text) {
  const HWND panel = Control(FlowPanel);
  RECT bounds;
  ::GetClientRect(panel, &bounds);
  int count = 0;
  for (HWND child = ::GetWindow(panel, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) ++count;
  const int step = Scale(LabelHeight + LabelMargin);
  const int left = Scale(PanelPadding + LabelMargin);
  // Labels are one line each; what does not fit is cut off. A huge event text is cut before it
  // reaches the control, which would otherwise measure all of it at every paint.
  const HWND label = ::CreateWindowExW(0, L"STATIC", ShortPrefix(text, MaxDetailLength).c_str(),
                                       WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, left,
                                       Scale(PanelPadding) + count * step + Scale(LabelMargin),
                                       std::max(0, static_cast<int>(bounds.right) - 2 * left), Scale(LabelHeight),
                                       panel, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!label) RaiseLastOSError(L"CreateWindowExW");
  ::SendMessageW(label, WM_SETFONT, static_cast<WPARAM>(::SendMessageW(Control(StartEvents), WM_GETFONT, 0, 0)), TRUE);
}

void TLogForm::ShowDetails() {
  ClearDetails();
  const auto run = GetSelectedEntry();
  if (!run) return;
  const TDateTime runStart = run->GetStartTime();
  const TDateTime scriptStart = run->GetScriptStartTime();
  AddDetail(run->GetDescription(runStart, scriptStart));
  for (const auto& item : run->GetEventDataItems()) AddDetail(L"  " + item);
  const auto& children = run->GetSubEntries();
  for (const auto& [id, child] : children) {
    AddDetail(child->GetDescription(runStart, scriptStart));
    if (const uint32_t code = child->GetErrorCode())
      AddDetail(Format(Tr(L"❎ A windows error occured: %s (%x)"), {SystemErrorMessage(code), code}));
  }
  if (children.empty()) AddDetail(Tr(L"❎ No more information was recorded for this run"));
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

void TLogForm::StartEventsDrawItem(const DRAWITEMSTRUCT& item) {
  if (item.itemID == static_cast<UINT>(-1)) return;
  const HDC dc = item.hDC;
  RECT bounds = item.rcItem;
  ::FillRect(
      dc, &bounds,
      ::GetSysColorBrush(IfThen<int>::Get(item.itemState & ODS_SELECTED, COLOR_GRADIENTINACTIVECAPTION, COLOR_WINDOW)));
  const auto length = ::SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0);
  std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(std::max<LRESULT>(
      ::SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data())), 0)));
  ::SetTextColor(dc, IfThen<COLORREF>::Get(text.find(L"❎") != std::wstring::npos, RGB(255, 0, 0), RGB(0, 128, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::TextOutW(dc, bounds.left, bounds.top, text.c_str(), static_cast<int>(text.size()));
  if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &bounds);
}

void TLogForm::DeleteAndReload(const char* Sql, int64_t RecordId) {
  try {
    Connection().Prepare(Sql).Bind(1, FApplicationId).Bind(2, RecordId).Execute();
    Connection().Commit();
  } catch (...) {
    LoadLog();
    FillList();
    throw;
  }
  LoadLog();
  FillList();
}

void TLogForm::actDeleteThisRecordExecute() {
  const int remembered = ListSelection();
  if (const auto run = GetSelectedEntry()) DeleteAndReload(LogDeleteSingle, run->GetId());
  SelectRow(remembered);
}

void TLogForm::actDeleteThisAndOlderRecordsExecute() {
  if (const auto run = GetSelectedEntry()) DeleteAndReload(LogDeleteMultiple, run->GetId());
  SelectRow(0);
}

void TLogForm::OnCommand(int id, int notifyCode) {
  switch (id) {
    case StartEvents:
      if (notifyCode == LBN_SELCHANGE) StartEventsClick();
      break;
    case mnuDeleteThisRecord: actDeleteThisRecordExecute(); break;
    case actDeleteThisAndOlderRecords1: actDeleteThisAndOlderRecordsExecute(); break;
  }
}

bool TLogForm::OnDrawItem(const DRAWITEMSTRUCT& item) {
  if (item.CtlID != StartEvents) return false;
  StartEventsDrawItem(item);
  return true;
}

bool TLogForm::OnContextMenu(HWND source, POINT at) {
  if (source != Control(StartEvents)) return false;
  StartEventsContextMenu(at);
  return true;
}

void TLogForm::OnSize(int, int) { AlignControls(); }

void TLogForm::OnSetFocus() { ::SetFocus(Control(StartEvents)); }

void TLogForm::OnDpiChanged() {
  ::SendMessageW(Control(StartEvents), LB_SETITEMHEIGHT, 0, Scale(ItemHeight));
  AlignControls();
}
