#pragma once
// A plugged-in drive that carries its own batch job: the drive file at its root is read and
// checked, and the script it names runs with the command interpreter in the foreground.
#include <functional>
#include <memory>

#include "Quorvel.DriveFile.h"
#include "Quorvel.Interfaces.CommandLine.h"
#include "Quorvel.Interfaces.Commands.h"
#include "Quorvel.Interfaces.Process.h"
#include "Quorvel.Interfaces.Utility.h"

// The folder that stands for a drive's root, ending in a backslash.
using TDriveRootFunction = std::function<std::wstring(wchar_t DriveLetter)>;

// The real root of the drive: "X:\".
std::wstring DriveRootOf(wchar_t DriveLetter);

// The drive file read into memory, with the checks on it.
class TMonitorConfig {
public:
  TMonitorConfig(std::shared_ptr<ICommandLine> CommandLine, std::shared_ptr<IUtility> Utility,
                 TDriveRootFunction DriveRoot = DriveRootOf);

  wchar_t DriveLetter() const { return FActualDriveLetter; }
  void SetDriveLetter(wchar_t Value) { FActualDriveLetter = Value; }
  const std::wstring& Executable() const { return FValues.ThenExecute; }

  // False when the file could not be loaded; the values then stay as they were.
  bool LoadConfig();
  // Runs the checks, showing the message of the first that fails, then asks when the file
  // wants a confirmation; true when the batch may start. Runs a message loop (the boxes').
  bool CanActOnConfig();

private:
  wchar_t FActualDriveLetter = 0;
  TDriveFileValues FValues;
  std::shared_ptr<ICommandLine> FCommandLine;
  std::shared_ptr<IUtility> FUtility;
  TDriveRootFunction FDriveRoot;
};

class TMonitorCommand : public IMonitorCommand {
public:
  TMonitorCommand(std::shared_ptr<ICommandLine> CommandLine, std::shared_ptr<IUtility> Utility);
  // A folder stands for each drive's root (tests).
  TMonitorCommand(std::shared_ptr<ICommandLine> CommandLine, std::shared_ptr<IUtility> Utility,
                  TDriveRootFunction DriveRoot);

  // Returns once the drive's batch has started or been refused. Runs the boxes' message loops.
  void Run(wchar_t DriveLetter, std::function<void()> Ended) override;

private:
  // False when the drive is refused.
  bool InvokeMonitor(wchar_t DriveLetter, const std::function<void()>& Ended);

  std::shared_ptr<IExecutor> FBatch;  // the running batch, kept until its end
  std::shared_ptr<ICommandLine> FCommandLine;
  std::shared_ptr<IUtility> FUtility;
  TDriveRootFunction FDriveRoot;
};
