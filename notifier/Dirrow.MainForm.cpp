#include "Dirrow.MainForm.h"

#include <algorithm>
#include <set>

#include "Container.h"
#include "Dirrow.ConfigEnumerator.h"
#include "Dirrow.LogForm.h"
#include "Dirrow.LogSlices.h"
#include "Dirrow.LogSummary.h"
#include "Dirrow.LogSummaryRead.h"
#include "FileIO.h"
#include "GnuGetText.Windows.h"
#include "GnuGetText.h"
#include "Quorvel.Database.h"
#include "Quorvel.Interfaces.Utility.h"

namespace Dirrow {

namespace {

constexpr int ClientWidth = 765;
constexpr int ClientHeight = 760;
constexpr int TopPanelHeight = 73;
constexpr int BottomPanelHeight = 41;
constexpr int WheelStep = 18;
// The least of the tiles that the smallest window shows: a tile's name and time.
constexpr int LeastViewHeight = 100;
constexpr int DescriptionPadding = 5;
// A file that cannot be read right after a change is read again after this pause.
constexpr UINT_PTR RereadTimerId = 1;
constexpr UINT RereadPauseMs = 1000;
// Posted when the outermost tile action or reload has ended and work had to wait for it.
constexpr UINT WM_SERVE_PENDING = WM_APP + 1;
// Posted by the reload's read when it has ended.
constexpr UINT WM_LOG_READ = WM_APP + 2;
const wchar_t* const PositionName = L"Dirrow.MainForm";

// The area the tiles flow in. It turns the scroll bar and the wheel into distances; the main
// window places the tiles and sets the scroll bar.
class TScrollBox : public TWindow {
public:
  TScrollBox(HWND parent, std::function<void(int delta)> scrollBy, std::function<void()> resized)
      : FScrollBy(std::move(scrollBy)), FResized(std::move(resized)) {
    CreateHandle(L"Dirrow.ScrollBox", WS_EX_CONTROLPARENT, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN, L"", 0,
                 0, 0, 0, parent);
  }

protected:
  void OnSize(int, int) override { FResized(); }

  bool OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
    if (message == WM_MOUSEWHEEL) {
      FScrollBy(GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? WheelStep : -WheelStep);
      result = 0;
      return true;
    }
    if (message == WM_VSCROLL) {
      SCROLLINFO info{sizeof info, SIF_ALL};
      ::GetScrollInfo(Handle(), SB_VERT, &info);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: FScrollBy(-WheelStep); break;
        case SB_LINEDOWN: FScrollBy(WheelStep); break;
        case SB_PAGEUP: FScrollBy(-static_cast<int>(info.nPage)); break;
        case SB_PAGEDOWN: FScrollBy(static_cast<int>(info.nPage)); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: FScrollBy(info.nTrackPos - info.nPos); break;
      }
      result = 0;
      return true;
    }
    return false;
  }

private:
  std::function<void(int delta)> FScrollBy;
  std::function<void()> FResized;
};

// How long the window's end waits for a reload's read: the read holds nothing of the window's, and
// a read let go ends with the process.
constexpr DWORD ReaderStopTimeoutMs = 2000;

// One read of the log serves every count and every tile of a reload. It opens the log (and makes
// it when it is missing), waits for another program's lock in short steps, watching `Cancel`, and
// reads an unindexed log in pieces.
TLogSummary ReadLogSummary(const std::wstring& File, const std::vector<std::wstring>& Names, HANDLE Cancel) {
  // Every wait for another program's lock is one step, and every statement ends at once, so that
  // a close is seen at once.
  TTSQLiteConnection connection = OpenWorkerConnection(File, Cancel);
  TLogSummary log;
  ReadPastLocks(Cancel, [&] {
    CreateLogTable(connection);
    log = TLogSummary::Read(connection, Names, Cancel);
  });
  return log;
}

TControlLayout ReloadButton() {
  TControlLayout reload{
      TMainForm::btnReload,      L"BUTTON", L"Reload", 24, ClientHeight - BottomPanelHeight + 8, 129, 25,
      WS_TABSTOP | BS_PUSHBUTTON};
  reload.Glyph = TGlyph::Reload;
  return reload;
}

bool SwitchOn(const Variant& value) { return std::holds_alternative<bool>(value) && std::get<bool>(value); }

}  // namespace

struct TMainForm::TReload {
  std::vector<TConfigurationFile> Files;
  // The files read for this reload; the other tiles keep what they read before.
  std::set<std::wstring> Read;
  TBrokenFiles Broken;
  std::unique_ptr<TLogSummaryRead> LogRead;
};

TMainForm::TMainForm()
    : FTileActions([this] {
        // A window closed during a tile's run ends the program once that run has been logged.
        if (FClosed) Application().Terminate();
        // Posted, so that it runs after the action's handler has returned and its tile may go.
        if (FReloadPending || FReload || !FPendingRemovals.empty()) ::PostMessageW(Handle(), WM_SERVE_PENDING, 0, 0);
      }),
      FRereadTimer(*this, RereadTimerId, RereadPauseMs) {
  CreateHandle(L"Dirrow.MainForm", WS_EX_CONTROLPARENT, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, L"Dirrow", 0, 0, 0, 0,
               nullptr);
  SetClientSizeCentred(ClientWidth, ClientHeight);
  CreateLayout(
      {
          {lblDescription, L"STATIC",
           L"Some data backups have not been executed with the \"Quorvel\" software for a long time. Please start "
           L"these backups or remove the configuration if you no longer need the backup.",
           5, 5, ClientWidth - 10, TopPanelHeight - 10, SS_LEFT},
          ReloadButton(),
      },
      L"Roboto Lt", 16);
  FScrollBoxWindow = std::make_unique<TScrollBox>(
      Handle(), [this](int delta) { ScrollBy(delta); }, [this] { ScrollBox1Resize(); });
  FScrollBox = FScrollBoxWindow->Handle();
  EnableDialogKeys(btnReload);
  TranslateComponent(Handle(), Tr);
  PlaceChildren();
  CallGuarded([this] { FormCreate(); });
}

TMainForm::~TMainForm() {
  // The monitor's thread must not queue a reload to a window that is gone; the read ends within
  // one step of its wait for a lock or one piece of the log, or is let go.
  StopDirectoryMonitor();
  FReload.reset();
  FLogIndexes.reset();
  FFrames.clear();
  FScrollBoxWindow.reset();
}

void TMainForm::FormCreate() {
  FSettings = GlobalContainer().Resolve<ISettings>();
  FCommandLine = GlobalContainer().Resolve<ICommandLine>();
  if (!FSettings->GetLogEnabled() || !FileExists(FSettings->GetLogDirectory(L"log.db3"))) Application().Terminate();
  actReloadExecute();
  DirectoryMonitorSetup();
  FSettings->RestoreControlPosition(PositionName, Handle());
}

void TMainForm::FinishLogIndexes() {
  if (FLogIndexes) FLogIndexes->Finish(FClosed);
}

void TMainForm::FirstReloadEnded() {
  if (std::exchange(FFirstReloadEnded, true)) return;
  // Never an empty-looking window: it appears with its tiles, and only when it has something to
  // say or was asked for.
  if (!NeedsAttention())
    Application().Terminate();
  else if (!Application().Terminated())
    Show();
}

bool TMainForm::NeedsAttention() const {
  return ProblemCount() > 0 || (FCommandLine && SwitchOn(FCommandLine->GetParameter(L"show")));
}

void TMainForm::actReloadExecute() {
  const std::vector<TConfigurationFile> files = TConfigEnumerator::GetConfigurationFiles(FSettings);
  // The Reload button reads every file (and with it every icon, which may have been replaced).
  // A reload after a change of the folder reads the files that changed since their tiles read
  // them, and those whose last read failed: a file that was held open changes nothing when it
  // is let go.
  const bool readAll = std::exchange(FReadAll, false);
  std::vector<std::wstring> names;
  std::vector<std::wstring> toRead;
  for (const auto& file : files) {
    names.push_back(file.Name);
    if (readAll || Changed(file) || LastReadFailed(file.Name)) toRead.push_back(file.Name);
  }
  // Without files to read there is nothing to look at (and no reader may be registered).
  TBrokenFiles broken;
  if (!toRead.empty())
    broken = TBrokenFileNotices::Find(toRead, *GlobalContainer().Resolve<IConfigFileReader>(),
                                      FSettings->GetConfigDirectory());
  // Right after a change, a file that cannot be read may still be being written: read it once
  // more after a pause, before its tile and the user are told.
  if (std::exchange(FReloadAfterChange, false) && FBrokenFiles.ShouldWait(broken)) {
    FReloadPending = true;
    FReloadAfterChange = true;
    FReadAll = readAll;
    FRereadTimer.SetEnabled(true);
    return;
  }
  if (names.empty()) {
    Application().Terminate();
    // Without configurations the log is not read, nor made when it is missing.
    UpdateTiles(files, {}, TLogSummary(), broken);
    FirstReloadEnded();
    return;
  }
  auto reload = std::make_unique<TReload>();
  reload->Files = files;
  reload->Read = {toRead.begin(), toRead.end()};
  reload->Broken = broken;
  const std::wstring file = FSettings->GetLogDirectory(L"log.db3");
  reload->LogRead = std::make_unique<TLogSummaryRead>(
      Handle(), WM_LOG_READ, [file, names](HANDLE cancel) { return ReadLogSummary(file, names, cancel); },
      ReaderStopTimeoutMs);
  FReload = std::move(reload);
}

void TMainForm::UpdateTiles(const std::vector<TConfigurationFile>& Files, const std::set<std::wstring>& Read,
                            const TLogSummary& Log, const TBrokenFiles& Broken) {
  const TTileActions::TScope reloading(FTileActions);
  // Drawing stays on: nothing is drawn before the reload has ended, and then only what it
  // changed, since a tile's parts ask to be drawn only when their content changes and a new tile
  // shows once it is in its place. Where the focused button's tile was, for the view to follow it.
  const HWND focus = KeyboardControl();
  const TNotificationFrame* focusedTile = TileOf(focus);
  const POINT focusedPlace = focusedTile ? PlaceOf(*focusedTile) : POINT{};
  {
    FNumberOfProblems = 0;
    std::vector<TNotificationFrame*> listed;
    std::map<std::wstring, TConfigurationFile> shownFiles;
    HWND previous = HWND_TOP;
    for (const auto& file : Files) {
      const auto shown = std::find_if(FFrames.begin(), FFrames.end(),
                                      [&file](const auto& frame) { return frame->ConfigName() == file.Name; });
      TNotificationFrame* frame = nullptr;
      if (shown == FFrames.end()) {
        // Owned by the window from the start, so that an error on the way loses no tile.
        frame = FFrames.emplace_back(std::make_unique<TNotificationFrame>(FScrollBox, FTileActions)).get();
        frame->LoadConfiguration(file.Name, Log);
      } else {
        frame = shown->get();
        frame->Refill(file.Name, Log, Read.contains(file.Name));
      }
      shownFiles[file.Name] = file;
      FNumberOfProblems += CountProblems(frame->Configuration(), Log);
      // Tab goes through the tiles in the order they are shown; a tile already in its place in
      // that order is left alone.
      const HWND before = previous == HWND_TOP ? nullptr : previous;
      if (::GetWindow(frame->Handle(), GW_HWNDPREV) != before)
        ::SetWindowPos(frame->Handle(), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      previous = frame->Handle();
      listed.push_back(frame);
    }
    // In the listed order; a tile whose file is gone goes with the old list.
    std::vector<std::unique_ptr<TNotificationFrame>> frames;
    for (TNotificationFrame* frame : listed)
      frames.push_back(std::move(
          *std::find_if(FFrames.begin(), FFrames.end(), [frame](const auto& owned) { return owned.get() == frame; })));
    FFrames = std::move(frames);
    FShownFiles = std::move(shownFiles);
    FShownBroken = Broken;
    // The tiles that asked to go have been updated from the directory anyway.
    FPendingRemovals.clear();
    ScrollBox1Resize();
  }
  // A tile added or removed in front of the focused button moves it, maybe out of view: the view
  // follows it as it follows Tab.
  if (focusedTile && TileOf(focus) == focusedTile) {
    const POINT place = PlaceOf(*focusedTile);
    if (place.x != focusedPlace.x || place.y != focusedPlace.y) ShowTileOf(focus);
  }
  // The focused button may have gone with its tile.
  EnsureFocus();
  // Once the tiles are drawn, and once per file and content, however many reloads read it.
  if (auto messages = FBrokenFiles.TakeMessages(Broken); !messages.empty())
    Application().Queue([messages = std::move(messages)] {
      for (const auto& message : messages)
        GlobalContainer().Resolve<IUtility>()->MessageBoxS(nullptr, message, Tr(L"Error!"), 0);
    });
}

bool TMainForm::Changed(const TConfigurationFile& File) const {
  const auto shown = FShownFiles.find(File.Name);
  return shown == FShownFiles.end() || !shown->second.SameContent(File);
}

bool TMainForm::LastReadFailed(const std::wstring& Name) const {
  if (FShownBroken.contains(Name)) return true;
  const auto shown =
      std::find_if(FFrames.begin(), FFrames.end(), [&Name](const auto& frame) { return frame->ConfigName() == Name; });
  return shown != FFrames.end() && (*shown)->LoadFailed();
}

int TMainForm::CountProblems(IApplicationConfig& Configuration, const TLogSummary& Log) {
  if (!Configuration.GetReportEnabled()) return 0;
  const std::wstring identifier = Configuration.GetIdentifier();
  return Dirrow::CountProblems(ReadConfigFacts(Configuration, identifier, Log.Find(identifier).LastRun), LocalNow());
}

void TMainForm::RemoveAllFrames() {
  while (!FFrames.empty()) FFrames.pop_back();
  FShownFiles.clear();
}

void TMainForm::WMRemoveFrame(TNotificationFrame* Frame) {
  const auto found = std::find_if(FFrames.begin(), FFrames.end(), [Frame](const auto& f) { return f.get() == Frame; });
  if (found == FFrames.end()) return;
  FShownFiles.erase((*found)->ConfigName());
  FFrames.erase(found);
  ScrollBox1Resize();
  EnsureFocus();
}

void TMainForm::DirectoryMonitorSetup() {
  // Both callbacks run on the monitor's thread: they only hand work to the main thread.
  FDirectoryMonitor = std::make_unique<TChangeDirectoryNotifier>(
      FSettings->GetConfigDirectory(),
      [](int32_t value) {
        if (value != 0) return;
        Application().Queue([] {
          if (auto* form = dynamic_cast<TMainForm*>(Application().MainForm())) form->ReloadAfterChange();
        });
      },
      [](const std::wstring& reason) {
        // Otherwise the tiles would silently stop following the folder.
        Application().Queue([reason] {
          GlobalContainer().Resolve<IUtility>()->MessageBoxS(
              Application().MainForm() ? Application().MainForm()->Handle() : nullptr,
              Tr(L"The configuration folder can no longer be watched, so the tiles do not follow its changes until "
                 L"Dirrow is started again. Reload shows them meanwhile.") +
                  L"\n" + reason,
              Tr(L"Error!"), MB_ICONWARNING);
        });
      });
}

void TMainForm::StopDirectoryMonitor() {
  if (!FDirectoryMonitor) return;
  FDirectoryMonitor->RequestCancelling();
  // Destruction waits for the thread, with a timeout.
  FDirectoryMonitor.reset();
}

void TMainForm::ReloadAfterChange() {
  // The monitor has waited for the burst to settle.
  FReloadPending = true;
  FReloadAfterChange = true;
  ServePending();
}

void TMainForm::RequestReload() {
  FReloadPending = true;
  FReadAll = true;
  ServePending();
}

void TMainForm::ServePending() {
  // Never inside another reload or while a tile action waits in a dialog or a run: that tile
  // would be destroyed under it. The end of the outermost one posts WM_SERVE_PENDING.
  if (FTileActions.InProgress()) return;
  const std::vector<TNotificationFrame*> removals = std::move(FPendingRemovals);
  FPendingRemovals.clear();
  for (auto* frame : removals) WMRemoveFrame(frame);
  if (FReload && FReload->LogRead->Done()) {
    // The read has ended: its tiles now, and the window's first showing after the first of them.
    const std::unique_ptr<TReload> reload = std::move(FReload);
    // An old log gets its indexes piece by piece from now on, while this start runs; the reloads
    // read it as it is until they are there. Not beside the first read: each would slow the
    // other down, and a start that has nothing to show ends after that read.
    if (!FLogIndexes) FLogIndexes = std::make_unique<TLogIndexBuild>(FSettings->GetLogDirectory(L"log.db3"));
    try {
      UpdateTiles(reload->Files, reload->Read, reload->LogRead->Take(), reload->Broken);
    } catch (...) {
      FirstReloadEnded();
      throw;
    }
    FirstReloadEnded();
  }
  // One read at a time: a reload asked for meanwhile follows it.
  if (FReload || !FReloadPending || FRereadTimer.Enabled()) return;
  FReloadPending = false;
  actReloadExecute();
}

void TMainForm::FormClose() {
  StopDirectoryMonitor();
  FSettings->SaveControlPosition(PositionName, Handle());
  // A tile whose action still waits in its run or a dialog must outlive that action: the run
  // ends and logs as usual, then the program ends and the tiles go with the window.
  if (FTileActions.InProgress()) return;
  RemoveAllFrames();
}

void TMainForm::PlaceChildren() {
  RECT client;
  ::GetClientRect(Handle(), &client);
  const int padding = Scale(DescriptionPadding);
  const int width = std::max(0, static_cast<int>(client.right) - 2 * padding);
  const int top = TopPanelHeightAt(static_cast<int>(client.right));
  const int bottom = Scale(BottomPanelHeight);
  const HWND description = Control(lblDescription);
  ::SetWindowPos(description, nullptr, padding, padding, width, top - 2 * padding,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  // A label repaints only what a resize uncovers; its text wraps anew as a whole.
  ::InvalidateRect(description, nullptr, TRUE);
  ::SetWindowPos(Control(btnReload), nullptr, Scale(24), client.bottom - bottom + Scale(8), Scale(129), Scale(25),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(FScrollBox, nullptr, 0, top, client.right, std::max<int>(0, client.bottom - top - bottom),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

int TMainForm::TopPanelHeightAt(int clientWidth) const {
  // The description fills the top panel, which grows when the text wraps to more lines than it
  // holds, so that no line is cut.
  const int padding = Scale(DescriptionPadding);
  return std::max(Scale(TopPanelHeight),
                  WrappedTextHeight(lblDescription, std::max(0, clientWidth - 2 * padding)) + 2 * padding);
}

SIZE TMainForm::OnMinimumClientSize() {
  // Not before the description exists.
  if (!Control(lblDescription)) return {0, 0};
  // One whole tile beside the scroll bar; the description, wrapped to that width, above some of
  // the tiles, and the Reload button below them.
  const int width = Scale(TNotificationFrame::FrameWidth) + Metric(SM_CXVSCROLL);
  return {width, TopPanelHeightAt(width) + Scale(LeastViewHeight) + Scale(BottomPanelHeight)};
}

void TMainForm::ScrollBox1Resize() {
  RECT client;
  ::GetClientRect(FScrollBox, &client);
  // The tiles flow left to right and wrap, in the order they were inserted.
  int x = 0;
  int y = 0;
  int rowHeight = 0;
  int height = 0;
  for (const auto& frame : FFrames) {
    RECT bounds;
    ::GetWindowRect(frame->Handle(), &bounds);
    const int width = bounds.right - bounds.left;
    const int tileHeight = bounds.bottom - bounds.top;
    if (x > 0 && x + width > client.right) {
      x = 0;
      y += rowHeight;
      rowHeight = 0;
    }
    // A new tile shows once it is in its place.
    ::SetWindowPos(frame->Handle(), nullptr, x, y - FScrollPos, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    x += width;
    rowHeight = std::max(rowHeight, tileHeight);
    height = std::max(height, y + tileHeight);
  }
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS};
  info.nMin = 0;
  info.nMax = std::max(0, height - 1);
  info.nPage = static_cast<UINT>(client.bottom);
  const int maxPos = std::max(0, height - static_cast<int>(client.bottom));
  if (FScrollPos > maxPos) {
    FScrollPos = maxPos;
    ScrollBox1Resize();
    return;
  }
  info.nPos = FScrollPos;
  ::SetScrollInfo(FScrollBox, SB_VERT, &info, TRUE);
  ::ShowScrollBar(FScrollBox, SB_VERT, height > client.bottom);
}

void TMainForm::ScrollBy(int delta) {
  FScrollPos += delta;
  if (FScrollPos < 0) FScrollPos = 0;
  ScrollBox1Resize();
}

void TMainForm::OnFocusMoved(HWND control) { ShowTileOf(control); }

TNotificationFrame* TMainForm::TileOf(HWND control) const {
  if (!control) return nullptr;
  const auto tile = std::find_if(FFrames.begin(), FFrames.end(),
                                 [control](const auto& frame) { return ::IsChild(frame->Handle(), control); });
  return tile == FFrames.end() ? nullptr : tile->get();
}

RECT TMainForm::BoundsInView(const TNotificationFrame& Tile) const {
  RECT bounds;
  ::GetWindowRect(Tile.Handle(), &bounds);
  ::MapWindowPoints(HWND_DESKTOP, FScrollBox, reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

POINT TMainForm::PlaceOf(const TNotificationFrame& Tile) const {
  const RECT bounds = BoundsInView(Tile);
  return {bounds.left, bounds.top + FScrollPos};
}

void TMainForm::ShowTileOf(HWND control) {
  const TNotificationFrame* tile = TileOf(control);
  if (!tile) return;
  const RECT bounds = BoundsInView(*tile);
  RECT view;
  ::GetClientRect(FScrollBox, &view);
  // Above the view: its top to the view's top; below: its bottom to the view's bottom, but never
  // its top out of sight for a tile higher than the view.
  if (bounds.top < 0)
    ScrollBy(bounds.top);
  else if (bounds.bottom > view.bottom)
    ScrollBy(std::min(bounds.bottom - view.bottom, bounds.top));
}

void TMainForm::OnCommand(int id, int notifyCode) {
  if (id == btnReload && notifyCode == BN_CLICKED) RequestReload();
}

bool TMainForm::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
  if (message == WM_SERVE_PENDING) {
    ServePending();
  } else if (message == WM_LOG_READ) {
    ServePending();
  } else if (message == WM_REMOVE_FRAME) {
    FPendingRemovals.push_back(reinterpret_cast<TNotificationFrame*>(lParam));
    ServePending();
  } else {
    return false;
  }
  result = 0;
  return true;
}

void TMainForm::OnTimer(UINT_PTR id) {
  if (id != RereadTimerId) return;
  // It goes off once.
  FRereadTimer.SetEnabled(false);
  ServePending();
}

void TMainForm::OnSize(int, int) { PlaceChildren(); }

void TMainForm::OnDpiChanged() { PlaceChildren(); }

void TMainForm::OnClose() {
  // A history window shown over the overview goes with it: its reads end at once, and a deletion
  // leaves whole runs.
  for (const auto& frame : FFrames) frame->CloseHistory();
  FormClose();
  Hide();
  FClosed = true;
  if (!FTileActions.InProgress()) Application().Terminate();
}

}  // namespace Dirrow
