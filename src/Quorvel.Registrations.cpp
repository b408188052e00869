#include "Quorvel.Registrations.h"

#include "Quorvel.CommandLine.h"
#include "Quorvel.Database.h"
#include "Quorvel.Logger.h"
#include "Quorvel.UtilityFunctions.h"

void RegisterContainer(TContainer& container) {
  container.RegisterType<ICommandLine, TCommandLine, IUtility>().AsSingleton();
  container.RegisterType<ICommandLineValidator, TCommandLineValidator, ICommandLine, IUtility>();
  container.RegisterType<ITrysilDatabase, TTrysilDatabase, ISettings>().AsSingleton();
  container.RegisterType<IConfigLogger, TConfigDatabaseLogger, ITrysilDatabase, ISettings, IUtility>()
      .Implements(L"database")
      .AsDefault();
  container.RegisterType<IConfigLogger, TConfigNullLogger>().Implements(L"null");
  container.RegisterType<IConfigLogger, TConfigDefaultLogger, ISettings, IUtility>().Implements(L"default");
  container.RegisterType<IErrorHandler, TErrorHandler>();
  container.RegisterType<IUtility, TUtility, IErrorHandler>();
  container.Build();
}
