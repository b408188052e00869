#include "Dirrow.Startup.h"

#include "Application.h"
#include "DataModule.h"
#include "Dirrow.MainForm.h"
#include "Quorvel.Database.h"
#include "Quorvel.Interfaces.CommandLine.h"
#include "Quorvel.Interfaces.Settings.h"

void RunNotifier(TContainer& container) {
  // Resolving the log database reads or creates the settings and the log folder; the file
  // itself is opened only when it is first read.
  ResolveDatabase();
  // Both are singletons: the command line is parsed and the settings file read now, once.
  container.Resolve<ICommandLine>();
  const auto settings = container.Resolve<ISettings>();
  // With logging off there is no history to report on: no window, no message, no data module.
  if (!settings->GetLogEnabled()) return;
  ResolveDatabase();
  Application().Initialize(L"Dirrow");
  // Its creation starts the first reload and the directory monitor and may request termination,
  // which takes effect at the loop's first turn.
  auto mainForm = std::make_shared<Dirrow::TMainForm>();
  Application().AddForm(mainForm);
  LogDataModule = std::make_unique<TLogDataModule>();
  // The loop runs, the window still hidden, while the first reload reads the log: the window
  // then shows itself with its tiles when a problem was counted or /show was given, and
  // otherwise ends the loop. A reload that failed (an unreadable log) has been told and counted
  // nothing.
  if (!Application().Terminated()) Application().Run();
  mainForm->FinishLogIndexes();
}

void FinalizeNotifier() { LogDataModule.reset(); }
