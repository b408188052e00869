#pragma once
// The run-history window of one configuration: its runs with their events, marked as failed
// or successful, and the deletion of old runs.
#include <string>

#include "Forms.h"

class TLogForm : public TWindow {
public:
  TLogForm();

  // The configuration whose runs are shown.
  void SetApplicationId(const std::wstring& ApplicationId);
  // Shows the window and returns when it is closed.
  void ShowModal();

private:
  std::wstring FApplicationId;
};
