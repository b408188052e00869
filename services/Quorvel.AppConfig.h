#pragma once
// Job configuration files `<id>.yaml`: read into and written from a TConfigFileDTO.
#include <chrono>
#include <exception>
#include <optional>

#include "DateTimeText.h"
#include "Quorvel.Interfaces.CommandLine.h"
#include "Quorvel.Interfaces.Commands.h"
#include "Quorvel.Interfaces.Configuration.h"
#include "Quorvel.Interfaces.Log.h"
#include "Quorvel.Interfaces.Process.h"
#include "Quorvel.Interfaces.Settings.h"
#include "Quorvel.Interfaces.Utility.h"

class TConfigFileReader : public IConfigFileReader {
public:
  explicit TConfigFileReader(std::shared_ptr<ISettings> Settings);

  // With /localconfig the process's current directory, else the configuration directory;
  // always ending in a backslash.
  std::wstring GetConfigDirectory();
  std::wstring GetConfigFileName(const std::wstring& ApplicationId);
  // EConfigFileUnreadable with the reason when the file exists but cannot be read as YAML;
  // EConfigFileNotFound when there is no such file, or when the identifier cannot name a file
  // of the directory.
  std::unique_ptr<TConfigFileDTO> LoadFromFile(const std::wstring& ApplicationId) override;

private:
  std::shared_ptr<ISettings> FSettings;
};

class TConfigFileWriter : public IConfigFileWriter {
public:
  explicit TConfigFileWriter(std::shared_ptr<ISettings> Settings);

  // Always into the configuration directory; an identifier that cannot name a file of it is
  // refused.
  void SaveToFile(const std::wstring& ApplicationId, const TConfigFileDTO& DTO) override;

private:
  std::shared_ptr<ISettings> FSettings;
};

class TTemporaryBatchFile;
// Times one step of a run: the job's program, then its script.
class TStopwatch {
public:
  void Start() {
    FStart = std::chrono::steady_clock::now();
    FStop.reset();
  }
  void Stop() {
    if (!FStop) FStop = std::chrono::steady_clock::now();
  }
  // Seconds with fractions up to Stop, or up to now while running.
  double ElapsedSeconds() const {
    return std::chrono::duration<double>(FStop.value_or(std::chrono::steady_clock::now()) - FStart).count();
  }

private:
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> FStop;
};

// One job configuration in memory with what one run of it needs. A fresh object holds empty
// texts, zeros and false; the container makes a new one for every request.
class TApplicationConfig : public IApplicationConfig,
                           public IApplicationConfigValidator,
                           public std::enable_shared_from_this<TApplicationConfig> {
public:
  TApplicationConfig(std::shared_ptr<ISettings> Settings, std::shared_ptr<ICommandLine> CommandLine,
                     std::shared_ptr<IUtility> Utility, std::shared_ptr<IConfigFileReader> ConfigFileReader,
                     std::shared_ptr<IConfigFileWriter> ConfigFileWriter, std::shared_ptr<IConfigLogger> ConfigLogger);
  // Deletes the batch file of the last script run, unless that script still runs.
  ~TApplicationConfig() override;

  std::wstring GetIdentifier() override;
  void SetIdentifier(const std::wstring& Value) override;
  std::wstring GetExeFile() override;
  void SetExeFile(const std::wstring& Value) override;
  std::wstring GetExePath() override;
  void SetExePath(const std::wstring& Value) override;
  std::wstring GetParameters() override;
  void SetParameters(const std::wstring& Value) override;
  std::wstring GetIconFile() override;
  void SetIconFile(const std::wstring& Value) override;
  int32_t GetIconIndex() override;
  void SetIconIndex(int32_t Value) override;
  std::wstring GetScriptLines() override;
  void SetScriptLines(const std::wstring& Value) override;
  std::wstring GetScriptPath() override;
  void SetScriptPath(const std::wstring& Value) override;
  int32_t GetScriptDelay() override;
  void SetScriptDelay(int32_t Value) override;
  // One of the three exit-waiter names; any other stored value reads as "emByProcessName".
  std::wstring GetExitMonitorMethod() override;
  // Stores one of the three names as given, anything else as "emByProcessName".
  void SetExitMonitorMethod(const std::wstring& Value) override;
  int32_t GetReportDays() override;
  bool GetReportEnabled() override;
  void SetReportDays(int32_t Value) override;
  void SetReportEnabled(bool Value) override;
  // Whole seconds since the job's program was started; 0 before.
  int32_t GetAppRunningSeconds() override;
  // A new icon handle that the caller destroys.
  TUniqueIcon GetIcon(int Size) override;
  // False (after a message box that says why) when the file cannot be read; the data then
  // stays as it was. EConfigFileNotFound when there is no such file. Runs a message loop.
  bool LoadFromFile(const std::wstring& ApplicationId) override;
  // Writes the data under the given identifier; failures are exceptions.
  bool SaveToFile(const std::wstring& ApplicationId) override;
  // Starts the job's program and returns while it runs; the rest of the run follows in the
  // callbacks on the main thread. Once per object.
  void Execute() override;
  // Starts the post-exit script, or records that it was skipped. Only once the job's program has
  // ended well, and once per run: any other call is refused with an exception.
  void RunPostExecuteScript(bool IsCanceled) override;
  // Logged as the launcher logs a script (start row with `StartText`, script start, then script
  // end, or error and end rows), without program, countdown, webhook report, tray event or error
  // dialog, in a window never minimised.
  bool ExecuteScriptManually(const std::wstring& StartText, std::function<void(uint32_t Code)> Ended) override;
  std::shared_ptr<IApplicationConfigValidator> GetValidator() override;

  // This object's own messages; the argument is not looked at.
  TStrings ValidateConfiguration(const std::shared_ptr<IApplicationConfig>& Config) override;
  TStrings ValidateConfig();
  // True without errors; otherwise shows them, offers the editor and asks the application to
  // terminate.
  bool IsValidConfig();
  void HandleValidationErrors(const TStrings& Errors);

  // Writes the script into a new temporary batch file (the previous one is deleted) and
  // returns its full name.
  std::wstring WriteBatchFile();
  // The batch file of the script running now, or empty.
  std::wstring GetBatchFileName() const;

  // The job's program ended well: the script follows at once or after the countdown.
  void OnMainSuccess();
  // The script ended well or was skipped: the run is complete.
  void OnScriptSuccess();
  // The program or the script could not start or ended with this code.
  void OnError(uint32_t LastWin32Error, std::exception_ptr failure);

private:
  // Where the run stands, which decides what may happen next: each step hands on to the next, a
  // failure at any step ends it, and a callback or call that does not fit the state is refused.
  // ProgramEnded: the program ended well and the script waits for its start (at once, or at the
  // countdown's end).
  enum class TRunState { NotStarted, ProgramRunning, ProgramEnded, ScriptRunning, Ended };

  TSuccessCallbackMethod BoundCallback(void (TApplicationConfig::*method)());
  TErrorCallbackMethod BoundErrorCallback(TRunState step);
  // A logging failure must not stop the backup: it is kept and told once the run has ended.
  void Log(const std::function<void()>& entry);
  void ShowLogFailure();
  // Error row and webhook error for a run that ends in a failure; false when it has ended already.
  bool RecordFailure(uint32_t code);
  // An exception that ends the run after the program's end: recorded like a failure and shown.
  void FailRun(std::exception_ptr error);
  // The last step of every end after the start: the batch file goes, a logging failure is told, and
  // whoever waits hears of it; `code` is 0 for a run that ended well.
  void FinishRun(uint32_t code);
  // Once the program has been asked to end, a step that would start work (the countdown, the
  // script) ends the run instead, as cancelled, with what it recorded so far.
  void EndWithTheProgram();
  void ShowCountdown();
  void TerminateWhenExec();

  std::unique_ptr<TConfigFileDTO> FData;
  TStopwatch FTimer;
  std::shared_ptr<IExecutor> FMainExecutor;
  std::shared_ptr<IExecutor> FScriptExecutor;
  std::unique_ptr<TTemporaryBatchFile> FBatchFile;
  TDateTime FAppStartTime = 0;
  TRunState FRunState = TRunState::NotStarted;
  // Told of the end of a run started by hand; empty for the launcher's run.
  std::function<void(uint32_t Code)> FManualRunEnded;
  bool FManualRun = false;
  std::wstring FLogFailure;
  std::shared_ptr<IConfigFileReader> FConfigFileReader;
  // Held as the container hands it over; saving writes the file itself.
  std::shared_ptr<IConfigFileWriter> FConfigFileWriter;
  std::shared_ptr<IConfigLogger> FConfigLogger;
  std::shared_ptr<ICommandLine> FCommandLine;
  std::shared_ptr<IUtility> FUtility;
  std::shared_ptr<ISettings> FSettings;
  std::shared_ptr<IWebhookManager> FWebhookManager;
};
