/*
 * Registers the system's services with the container. Each RegisterType pairs an interface with
 * its class, followed by the dependencies that class is built from, and named implementations let
 * callers pick one by key. The windows are added through the callback before Build, so they can
 * depend on the services registered here.
 */
#include "Quorvel.Registrations.h"

#include "FileDialogService.h"
#include "Quorvel.AppConfig.h"
#include "Quorvel.Command.Exec.h"
#include "Quorvel.Command.Monitor.h"
#include "Quorvel.CommandLine.h"
#include "Quorvel.Database.h"
#include "Quorvel.Executor.h"
#include "Quorvel.Icons.h"
#include "Quorvel.Logger.h"
#include "Quorvel.Monitor.ByProcessId.h"
#include "Quorvel.Monitor.ByProcessName.h"
#include "Quorvel.Monitor.ByProcessPath.h"
#include "Quorvel.Settings.h"
#include "Quorvel.UtilityFunctions.h"

void RegisterContainer(TContainer& container, const std::function<void(TContainer&)>& registerWindows) {
  container.RegisterType<ICommandLine, TCommandLine, IUtility>().AsSingleton();
  container.RegisterType<ICommandLineValidator, TCommandLineValidator, ICommandLine, IUtility>();
  container.RegisterType<ITrysilDatabase, TTrysilDatabase, ISettings>().AsSingleton();
  container.RegisterType<ISettingsReader, TSettingsReader>();
  container.RegisterType<ISettingsWriter, TSettingsWriter>();
  // A singleton, because building TSettings reads or creates the settings file, and FinishProgram
  // looks for this same instance to write it at the end.
  container.RegisterType<ISettings, TSettings, ISettingsReader, ISettingsWriter, IUtility>().AsSingleton();
  // Of the three loggers, the database one is marked as the default.
  container.RegisterType<IConfigLogger, TConfigDatabaseLogger, ITrysilDatabase, ISettings, IUtility>()
      .Implements(L"database")
      .AsDefault();
  container.RegisterType<IConfigLogger, TConfigNullLogger>().Implements(L"null");
  container.RegisterType<IConfigLogger, TConfigDefaultLogger, ISettings, IUtility>().Implements(L"default");
  container.RegisterType<IConfigFileReader, TConfigFileReader, ISettings>();
  container.RegisterType<IConfigFileWriter, TConfigFileWriter, ISettings>();
  container.RegisterType<IApplicationConfig, TApplicationConfig, ISettings, ICommandLine, IUtility, IConfigFileReader,
                         IConfigFileWriter, IConfigLogger>();
  container.RegisterType<IIconExtractor, TIconExtractor>();
  // The three waiters are keyed by ExitMonitorMethodName of their method, the same names
  // MakeExecutor resolves by; the name-based one is the default.
  container.RegisterType<IProcessExitWaiter, TProcessExitByName>()
      .Implements(ExitMonitorMethodName(TExitMonitorMethod::emByProcessName))
      .AsDefault();
  container.RegisterType<IProcessExitWaiter, TProcessExitByProcessId>().Implements(
      ExitMonitorMethodName(TExitMonitorMethod::emByProcessId));
  container.RegisterType<IProcessExitWaiter, TProcessExitByPath>().Implements(
      ExitMonitorMethodName(TExitMonitorMethod::emByProcessPath));
  container.RegisterType<ICreateProcess, TCreateProcess>();
  container.RegisterType<IExecutor, TExecutor, ICreateProcess, IProcessExitWaiter, IUtility>().AsDefault();
  // The factory takes a given process creator and waiter, which lets MakeExecutor pass in ones it
  // has configured.
  container.RegisterFactory<TExecutorFactory, IExecutor, ICreateProcess, IProcessExitWaiter>();
  container.RegisterType<IExecCommand, TExecCommand, IApplicationConfig, ICommandLine>();
  container.RegisterType<IMonitorCommand, TMonitorCommand, ICommandLine, IUtility>();
  container.RegisterType<IErrorHandler, TErrorHandler>();
  container.RegisterType<IUtility, TUtility, IErrorHandler>();
  container.RegisterDelegate<IFileDialogService>(CreateFileDialogService);
  // A program without windows passes an empty function and registers services only.
  if (registerWindows) registerWindows(container);
  container.Build();
}
