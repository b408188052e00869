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
  // Its creation builds the tiles, starts the directory monitor and may request termination,
  // which takes effect at the loop's first turn.
  auto mainForm = std::make_shared<Dirrow::TMainForm>();
  Application().AddForm(mainForm);
  LogDataModule = std::make_unique<TLogDataModule>();
  // A reload that failed (an unreadable log) has been told, counted nothing and requested no
  // termination: the window still stays only for a problem or /show.
  if (Application().Terminated() || !mainForm->NeedsAttention()) return;
  mainForm->Show();
  Application().Run();
}

void FinalizeNotifier() { LogDataModule.reset(); }
