#pragma once
// The parsed switches of the process's command line and the check of their combination.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CommandLineParser.h"
#include "Quorvel.Interfaces.CommandLine.h"
#include "Quorvel.Interfaces.Utility.h"
#include "Quorvel.Interfaces.Values.h"

class TCommandLine : public ICommandLine {
public:
  // Parses the process's own command line.
  explicit TCommandLine(std::shared_ptr<IUtility> Utility);
  // Parses the given elements (the program name not included).
  TCommandLine(std::shared_ptr<IUtility> Utility, const std::vector<std::wstring>& arguments);

  Variant GetParameter(const std::wstring& ParameterName) override;
  void ShowUsage() override;
  bool IsMonitoring();

private:
  TSwitchValues FValues;
  std::vector<std::pair<std::wstring, Variant>> FParameterBag;
  std::shared_ptr<IUtility> FUtility;
};

class TCommandLineValidator : public ICommandLineValidator {
public:
  TCommandLineValidator(std::shared_ptr<ICommandLine> CommandLine, std::shared_ptr<IUtility> Utility);
  std::wstring GetCommandLineErrorString() override;
  void ReportCommandLineError() override;

private:
  std::shared_ptr<ICommandLine> FCommandLine;
  std::shared_ptr<IUtility> FUtility;
};

// The program's own command-line elements after the program name.
std::vector<std::wstring> ProcessArguments();
