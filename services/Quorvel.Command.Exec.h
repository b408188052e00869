#pragma once
// The job named on the command line with /exec:<id>: loaded, validated and started.
#include <memory>

#include "Quorvel.Interfaces.CommandLine.h"
#include "Quorvel.Interfaces.Commands.h"
#include "Quorvel.Interfaces.Configuration.h"

class TExecCommand : public IExecCommand {
public:
  TExecCommand(std::shared_ptr<IApplicationConfig> Config, std::shared_ptr<ICommandLine> CommandLine);

  // Raises EConfigFileNotFound for a missing configuration and EConfigFileError when it
  // does not pass validation; returns once the job's program has been handed on.
  void Run() override;
  std::wstring GetExeFileFromConfig() override;
  int32_t GetSecondsRunning() override;

private:
  void ExecuteConfig(const std::wstring& Identifier);

  std::shared_ptr<IApplicationConfig> FConfig;
  std::shared_ptr<ICommandLine> FCommandLine;
};
