#pragma once
// The run-history window of one configuration: its runs with their events, marked as failed
// or successful, and the deletion of old runs.
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Dirrow.LogData.h"
#include "Dirrow.RunDeletion.h"
#include "Forms.h"
#include "Quorvel.Database.h"
#include "WorkerThread.h"

class TLogForm : public TWindow {
public:
  enum : int {
    lblApplicationId = 100,
    PanelTop,
    StartEvents,
    FlowPanel,
    StatusBar1,
    mnuDeleteThisRecord = 200,
    actDeleteThisAndOlderRecords1,
  };
  using TRowSelectedProc = std::function<void()>;
  // A run's start row and whether it is marked as failed.
  using TMarkedRun = std::pair<std::shared_ptr<ILogData>, bool>;

  // Creates the window hidden, with its controls and its menu.
  TLogForm();
  ~TLogForm() override;

  // The configuration whose runs are shown: loads the newest page of them and shows the newest
  // run; older pages follow as the list is scrolled to its top. Called once, before the window
  // is shown. Every read and deletion goes on a thread of its own: the window shows at once and
  // fills when the log lets it, also while another program holds the file.
  void SetApplicationId(const std::wstring& ApplicationId);
  // ShowModal (from TWindow) shows the window and returns when it is closed.

  // Tells every read and the deletion to end, at once and without waiting: a deletion leaves
  // whole runs. The window's end waits for them.
  void EndWork();

  // Whether a read or a deletion is still under way; what it brings shows when it comes.
  bool Reading() const { return !FDeliveries.empty(); }

  // The most rows of one run that the details show; a last line counts the rest.
  static constexpr int MaxDetailRows = 1000;
  // How many runs one page holds: a few screenfuls.
  static constexpr int PageSize = 200;

protected:
  // Esc closes the window.
  void OnCommand(int id, int notifyCode) override;
  bool OnDrawItem(const DRAWITEMSTRUCT& item) override;
  bool OnContextMenu(HWND source, POINT at) override;
  void OnSize(int width, int height) override;
  // The arrow keys move through the runs from the start.
  void OnSetFocus() override;
  void OnDpiChanged() override;
  SIZE OnMinimumClientSize() override;
  // What the reads and deletions bring from their threads.
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
  static LRESULT CALLBACK StartEventsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR data);
  void FormCreate();
  void AlignControls();
  // What a read on its thread hands to the window's thread, where it is applied.
  using TApply = std::function<void()>;
  // Runs on a thread with a connection of its own, which waits for another program's lock in
  // short steps; a read that meets a lock is tried again until it gets through or is cancelled.
  using TBackgroundWork = std::function<TApply(TTSQLiteConnection& Connection, HANDLE Cancel)>;
  // One kind of background work; a new one of the kind ends the one before.
  struct TBackground {
    std::unique_ptr<TWorkerThread> Thread;
    WPARAM Number = 0;
  };
  struct TDelivery;
  void RunInBackground(TBackground& Kind, const wchar_t* Name, TBackgroundWork Work);
  // Applies what the work of that number brought (WM_BACKGROUND_DONE), or raises its error.
  void TakeDelivery(WPARAM Number);
  // Whether work of that kind has not been taken yet.
  bool Reading(const TBackground& Kind) const;
  // Loads the runs from `FromId` on (all of them: what the list showed), or the newest page
  // when `FromId` is 0, with the count of all runs, then calls `Then`. On a log without the run
  // index every run comes from a walk through the log instead (WalkRuns).
  void LoadLog(int64_t FromId, TApply Then);
  // Puts the next older page in front of the list, keeping the lines in view and the selection.
  void LoadOlderRuns();
  // Puts `Older` (newest first) in front of the list, keeping the lines in view and the selection.
  void InsertOlderRuns(std::vector<TMarkedRun> Older);
  // Counts all runs for the status bar on a thread of its own; the bar is empty meanwhile.
  void CountRuns();
  // Without the run index each read would go through the whole log: a thread reads it piece by
  // piece, newest first, and the list fills as the runs come, with the count at the end.
  void WalkRuns();
  // Takes what the walk has read since (WM_RUNS_READ).
  void TakeWalkedRuns();
  void ShowCount(int64_t Count);
  // A run's line: its mark and its start time.
  std::wstring ListLine(int Index) const;
  void FillList();
  void SelectRow(int Index);
  std::shared_ptr<ILogData> GetSelectedEntry();
  // Every thread of the window's work.
  std::vector<std::unique_ptr<TWorkerThread>*> WorkThreads();
  // Ends work of that kind; what it would bring is dropped.
  void EndBackground(TBackground& Kind);
  // Reads the selected run's details on a thread; the panel is empty meanwhile.
  void ShowDetails();
  void FillDetails(const std::shared_ptr<ILogData>& Run, int64_t LeftOut);
  // Counts, on a thread, the rows of the run whose details show their first MaxDetailRows, and
  // adds the line that tells how many more there are: the details show before a long run is counted.
  void CountLeftOutRows(const std::shared_ptr<ILogData>& Selected);
  void AddDetailLine(const std::wstring& Text);
  void AddLeftOutLine(int64_t LeftOut);
  void ClearDetails();
  void StartEventsClick();
  void StartEventsContextMenu(POINT at);
  // A line of either list: a run in its colour, or a detail; a mark from the mark font.
  void DrawListItem(const DRAWITEMSTRUCT& item);
  void SetItemHeights();
  void actDeleteThisRecordExecute();
  void actDeleteThisAndOlderRecordsExecute();
  // Deletes the runs `Which` names from `RecordId` on, each whole, then reloads the list from
  // `FromId` and selects `Line`, whether or not the deletion succeeded.
  void DeleteAndReload(Dirrow::TRunsToDelete Which, int64_t RecordId, int64_t FromId, int Line);
  int ListCount() const;
  int ListSelection() const;

  std::wstring FApplicationId;
  // The runs the list shows, line by line, oldest first, each with its mark; their rows are
  // read when a run is shown.
  std::deque<TMarkedRun> FRuns;
  bool FOlderRunsLeft = false;
  // Whether the log has the index through which one run or one page is a seek.
  bool FIndexed = true;
  // Reads on a thread of their own, each ended and joined before the next or the window's end.
  TBackground FLoader;
  TBackground FOlderLoader;
  TBackground FDetailsReader;
  TBackground FRowCounter;
  TBackground FDeleter;
  // What the background work has brought and the window has not taken yet, by number.
  std::map<WPARAM, std::shared_ptr<TDelivery>> FDeliveries;
  WPARAM FDeliveryNumber = 0;
  std::unique_ptr<TWorkerThread> FCounter;
  std::unique_ptr<TWorkerThread> FWalker;
  // What the walk has read and the window has not taken yet; shared with the walk's thread.
  struct TWalkedRuns;
  std::shared_ptr<TWalkedRuns> FWalked;
  // Which count the bar waits for; an older one that arrives late is dropped.
  WPARAM FCountNumber = 0;
  int FIndex = -1;
  TRowSelectedProc FOnRowSelected;
  // The line whose details the panel shows since the list was last filled; -1 for none.
  int FShownIndex = -1;
  TUniqueMenu FPopupMenu;
  // The marks at the start of a line, from a font that has them.
  TUniqueFont FMarkFont;
};
