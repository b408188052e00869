#include "Quorvel.Registrations.h"

#include "Quorvel.CommandLine.h"
#include "Quorvel.UtilityFunctions.h"

void RegisterContainer(TContainer& container) {
  container.RegisterType<ICommandLine, TCommandLine, IUtility>().AsSingleton();
  container.RegisterType<ICommandLineValidator, TCommandLineValidator, ICommandLine, IUtility>();
  container.RegisterType<IErrorHandler, TErrorHandler>();
  container.RegisterType<IUtility, TUtility, IErrorHandler>();
  container.Build();
}
