#pragma once
// The program's switches and the check of their combination.
#include <string>

#include "Quorvel.Interfaces.Values.h"

class ICommandLine {
public:
  virtual ~ICommandLine() = default;
  virtual Variant GetParameter(const std::wstring& ParameterName) = 0;
  virtual void ShowUsage() = 0;
};

class ICommandLineValidator {
public:
  virtual ~ICommandLineValidator() = default;
  virtual std::wstring GetCommandLineErrorString() = 0;
  virtual void ReportCommandLineError() = 0;
};
