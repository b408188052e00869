/*
 * Registers the launcher's services with the container, each interface paired with its
 * implementation and the interfaces passed to that implementation's constructor, then builds the
 * container.
 */
#include "Quorvel.Registrations.h"

#include "Quorvel.AppConfig.h"
#include "Quorvel.CommandLine.h"
#include "Quorvel.Settings.h"
#include "Quorvel.UtilityFunctions.h"

void RegisterContainer(TContainer& container) {
  // Only the command line and the settings are marked AsSingleton; the other registrations carry
  // no lifetime mark. TCommandLine names IUtility before IUtility's own registration.
  container.RegisterType<ICommandLine, TCommandLine, IUtility>().AsSingleton();
  container.RegisterType<ICommandLineValidator, TCommandLineValidator, ICommandLine, IUtility>();
  container.RegisterType<ISettingsReader, TSettingsReader>();
  container.RegisterType<ISettingsWriter, TSettingsWriter>();
  container.RegisterType<ISettings, TSettings, ISettingsReader, ISettingsWriter, IUtility>().AsSingleton();
  container.RegisterType<IConfigFileReader, TConfigFileReader, ISettings>();
  container.RegisterType<IConfigFileWriter, TConfigFileWriter, ISettings>();
  container.RegisterType<IErrorHandler, TErrorHandler>();
  container.RegisterType<IUtility, TUtility, IErrorHandler>();
  // Build runs once, after the last registration.
  container.Build();
}
