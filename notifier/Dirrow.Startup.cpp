#include "Dirrow.Startup.h"

#include "DataModule.h"
#include "Forms.h"
#include "Quorvel.Database.h"
#include "Quorvel.Interfaces.h"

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
  Application().MainFormOnTaskBar = true;
  // The overview window is created here and decides whether the message loop runs; until it
  // exists nothing can be shown, so start-up ends once the data module stands.
  LogDataModule = std::make_unique<TLogDataModule>();
}

void FinalizeNotifier() { LogDataModule.reset(); }
