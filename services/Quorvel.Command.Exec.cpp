#include "Quorvel.Command.Exec.h"

#include "Format.h"
#include "GnuGetText.h"

TExecCommand::TExecCommand(std::shared_ptr<IApplicationConfig> Config, std::shared_ptr<ICommandLine> CommandLine)
    : FConfig(std::move(Config)), FCommandLine(std::move(CommandLine)) {
  CheckNotNull(FConfig, L"Config");
  CheckNotNull(FCommandLine, L"CommandLine");
}

void TExecCommand::Run() {
  const std::wstring identifier = std::get<std::wstring>(FCommandLine->GetParameter(L"exec"));
  if (!identifier.empty()) ExecuteConfig(identifier);
}

void TExecCommand::ExecuteConfig(const std::wstring& Identifier) {
  const std::wstring failure = Format(Tr(L"Error in config file %s"), {Identifier});
  // A file that cannot be read was reported by the load with its reason; none of its values
  // was read, so there is nothing to validate, only the question how to go on.
  if (!FConfig->LoadFromFile(Identifier)) throw EConfigFileNotLoaded(failure);
  TStrings errors = FConfig->GetValidator()->ValidateConfiguration(FConfig);
  if (!errors.empty()) throw EConfigFileError(failure, std::move(errors));
  // -1, the default, keeps the configured delay; the file itself is not changed.
  const int32_t delay = std::get<int32_t>(FCommandLine->GetParameter(L"delay"));
  if (delay >= 0) FConfig->SetScriptDelay(delay);
  FConfig->Execute();
}

std::wstring TExecCommand::GetExeFileFromConfig() { return FConfig->GetExeFile(); }

int32_t TExecCommand::GetSecondsRunning() { return FConfig->GetAppRunningSeconds(); }
