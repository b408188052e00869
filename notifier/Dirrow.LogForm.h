#pragma once
// The run-history window of one configuration: its runs with their events, marked as failed
// or successful, and the deletion of old runs.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "Dirrow.LogData.h"
#include "Forms.h"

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

  // Creates the window hidden, with its controls and its menu.
  TLogForm();
  ~TLogForm() override;

  // The configuration whose runs are shown: loads them and shows the newest. Called once,
  // before the window is shown.
  void SetApplicationId(const std::wstring& ApplicationId);
  // ShowModal (from TWindow) shows the window and returns when it is closed.

protected:
  void OnCommand(int id, int notifyCode) override;
  bool OnDrawItem(const DRAWITEMSTRUCT& item) override;
  bool OnContextMenu(HWND source, POINT at) override;
  void OnSize(int width, int height) override;
  // The arrow keys move through the runs from the start.
  void OnSetFocus() override;
  void OnDpiChanged() override;

private:
  void FormCreate();
  void AlignControls();
  void LoadLog();
  void FillList();
  void SelectRow(int Index);
  std::shared_ptr<ILogData> GetSelectedEntry();
  void ShowDetails();
  void AddDetail(const std::wstring& text);
  void ClearDetails();
  void StartEventsClick();
  void StartEventsContextMenu(POINT at);
  void StartEventsDrawItem(const DRAWITEMSTRUCT& item);
  void actDeleteThisRecordExecute();
  void actDeleteThisAndOlderRecordsExecute();
  // Runs a deletion, then reloads the list whether or not it succeeded.
  void DeleteAndReload(const char* Sql, int64_t RecordId);
  int ListCount() const;
  int ListSelection() const;

  std::wstring FApplicationId;
  std::shared_ptr<ILogDataContainer> FLog;
  int FIndex = -1;
  TRowSelectedProc FOnRowSelected;
  // The line whose details the panel shows since the list was last filled; -1 for none.
  int FShownIndex = -1;
  TUniqueMenu FPopupMenu;
};
