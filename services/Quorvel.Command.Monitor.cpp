/*
 * Handles a drive that carries its own batch job. TMonitorCommand::Run checks the drive letter and
 * looks for the drive file at the drive's root. It builds a TMonitorConfig for that drive, loads
 * and checks the file, then starts the named script through the command interpreter with the
 * drive's root as working folder. Ended is called at once when the drive is refused, and otherwise
 * from the batch's success or error callback.
 */
#include "Quorvel.Command.Monitor.h"

#include "FileIO.h"
#include "GnuGetText.h"
#include "Quorvel.ProgramRun.h"

// For 'E' this gives "E:\".
std::wstring DriveRootOf(wchar_t DriveLetter) { return std::wstring(1, DriveLetter) + L":\\"; }

namespace {

std::wstring DriveFilePath(const TDriveRootFunction& driveRoot, wchar_t driveLetter) {
  return driveRoot(driveLetter) + DriveFileName;
}

}  // namespace

TMonitorConfig::TMonitorConfig(std::shared_ptr<ICommandLine> CommandLine, std::shared_ptr<IUtility> Utility,
                               TDriveRootFunction DriveRoot)
    : FCommandLine(std::move(CommandLine)), FUtility(std::move(Utility)), FDriveRoot(std::move(DriveRoot)) {
  CheckNotNull(FCommandLine, L"CommandLine");
  CheckNotNull(FUtility, L"Utility");
}

// Any std::exception from reading, parsing or taking over the values gives false.
bool TMonitorConfig::LoadConfig() {
  try {
    // The reader refuses a file larger than any drive file needs before reading it.
    const TYamlDocument document = TYamlDocument::Parse(ReadFileContent(DriveFilePath(FDriveRoot, FActualDriveLetter)));
    ReadDriveFile(document.Root(), FValues);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TMonitorConfig::CanActOnConfig() {
  // A password switch that does not hold text is compared as an empty password.
  const Variant switchValue = FCommandLine->GetParameter(L"password");
  const std::wstring* expectedPassword = std::get_if<std::wstring>(&switchValue);
  const std::wstring root = FDriveRoot(FActualDriveLetter);
  const TDriveFileEnvironment environment{
      [&root](const std::wstring& script) { return FileExists(root + script); },
      [this](const std::wstring& password) { return FUtility->CheckPasswordComplexity(password); }};
  const TDriveFileCheck check =
      CheckDriveFile(FValues, FActualDriveLetter, expectedPassword ? *expectedPassword : std::wstring(), environment);
  if (check != TDriveFileCheck::Passed) {
    // A failed check without a message refuses the drive silently.
    const std::wstring message = DriveFileCheckMessage(check);
    if (!message.empty()) FUtility->MessageBoxS(nullptr, message, Tr(L"Quorvel"), MB_OK);
    return false;
  }
  if (FValues.Confirm &&
      FUtility->MessageBoxS(nullptr,
                            Tr(L"A drive has been inserted and recognized. Would you like to start the batch now?"),
                            Tr(L"Confirm"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDNO)
    return false;
  return true;
}

// Uses the real drive roots.
TMonitorCommand::TMonitorCommand(std::shared_ptr<ICommandLine> CommandLine, std::shared_ptr<IUtility> Utility)
    : TMonitorCommand(std::move(CommandLine), std::move(Utility), DriveRootOf) {}

TMonitorCommand::TMonitorCommand(std::shared_ptr<ICommandLine> CommandLine, std::shared_ptr<IUtility> Utility,
                                 TDriveRootFunction DriveRoot)
    : FCommandLine(std::move(CommandLine)), FUtility(std::move(Utility)), FDriveRoot(std::move(DriveRoot)) {
  CheckNotNull(FCommandLine, L"CommandLine");
  CheckNotNull(FUtility, L"Utility");
}

// Ended runs here only on refusal; a batch that has started calls it from its callbacks.
void TMonitorCommand::Run(wchar_t DriveLetter, std::function<void()> Ended) {
  if (!InvokeMonitor(DriveLetter, Ended)) Ended();
}

bool TMonitorCommand::InvokeMonitor(wchar_t DriveLetter, const std::function<void()>& Ended) {
  // Both callbacks hold this object and a copy of Ended. FBatch keeps the batch in this object
  // until one of them runs.
  const TSuccessCallbackMethod onSuccess = [this, Ended] {
    FUtility->MessageBoxS(nullptr, Tr(L"You should eject the drive properly before disconnecting it from the PC"),
                          Tr(L"Batch finished"), MB_OK);
    Ended();
  };
  // A failure of the wait without a Windows code comes as ERROR_GEN_FAILURE, which says enough here.
  const TErrorCallbackMethod onError = [this, Ended](uint32_t code, std::exception_ptr) {
    FUtility->DisplayWin32Error(code, L"");
    Ended();
  };

  // Anything but a letter would make the paths below name something other than a drive.
  if (!IsDriveLetter(DriveLetter) || !FileExists(DriveFilePath(FDriveRoot, DriveLetter))) return false;

  TMonitorConfig config(FCommandLine, FUtility, FDriveRoot);
  config.SetDriveLetter(DriveLetter);
  config.LoadConfig();  // a file that cannot be loaded leaves the values empty: the first check says so
  if (!config.CanActOnConfig()) return false;

  const std::wstring root = FDriveRoot(DriveLetter);
  // The script named in the file is taken relative to the drive's root: root "E:\" and ThenExecute
  // "backup.cmd" give "E:\backup.cmd", run with the interpreter from GetComspec.
  FBatch = StartBatch(FUtility->GetComspec(), root + config.Executable(), root, false, onSuccess, onError);
  return true;
}
