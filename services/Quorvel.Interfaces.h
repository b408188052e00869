#pragma once
// Declarations shared by every service of both programs: the service interfaces, the
// job configuration record, the enumerations, callback and factory types.
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Quorvel.Exceptions.h"
#include "Win32.h"

// A tagged value: empty, Boolean, 32-bit integer, text or unsigned 32-bit integer (the kind
// the process-handle exit waiter insists on).
using Variant = std::variant<std::monostate, bool, int32_t, std::wstring, uint32_t>;
using TStringDictionary = std::map<std::wstring, std::wstring>;

class TTContext;
class TTSQLiteConnection;

enum class TWaitMethod { wmWaitInBackground = 0, wmWaitInForeground = 1 };
enum class TExitMonitorMethod { emByProcessId = 0, emByProcessName = 1, emByProcessPath = 2 };

// The registration names and `monitor_method` values of the exit waiters.
const wchar_t* ExitMonitorMethodName(TExitMonitorMethod method);

struct TConfigFileDTO {
  std::wstring id;
  std::wstring exeFile;
  std::wstring exePath;
  std::wstring arguments;
  std::wstring icon_file;
  int32_t icon_index = 0;
  std::wstring script;
  std::wstring script_path;
  int32_t post_exit_delay = 0;
  bool allow_unsafe = false;
  bool report_enabled = false;
  int32_t report_days = 0;
  std::wstring monitor_method;
};

// The executable that Windows' signature check does not trust; the message is its path.
class EDigitallyUnsigned : public Exception {
public:
  using Exception::Exception;
};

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

class IIconExtractor {
public:
  virtual ~IIconExtractor() = default;
  // The icon drawn at `Size` pixels square, from the file's own picture of that size where it
  // has one.
  virtual TUniqueIcon GetIcon(const std::wstring& ExeFile, const std::wstring& IconFile, int32_t IconIndex,
                              int Size) = 0;
};

class ISettingsReader {
public:
  virtual ~ISettingsReader() = default;
  virtual void LoadSettings(const std::wstring& FileName) = 0;
  virtual void LoadSettingsFromStream(std::istream* AStream) = 0;
  virtual Variant GetParameter(const std::wstring& ParamName) = 0;
  virtual const TStringDictionary& GetControlPositionList() = 0;
};

class ISettingsWriter {
public:
  virtual ~ISettingsWriter() = default;
  virtual void SaveSettings(const std::wstring& FileName) = 0;
  virtual void SaveSettingsToStream(std::ostream* AStream) = 0;
  virtual void SetParameter(const std::wstring& ParamName, const Variant& Value) = 0;
  virtual void SetControlPositionList(const TStringDictionary& Values) = 0;
};

class ISettings {
public:
  virtual ~ISettings() = default;
  virtual void SetDefaultPostExitDelay(int32_t ADelay) = 0;
  virtual int32_t GetDefaultPostExitDelay() = 0;
  virtual void SetLogEnabled(bool Enabled) = 0;
  virtual bool GetLogEnabled() = 0;
  virtual std::wstring GetDefaultEditor() = 0;
  virtual void SetEditorExe(const std::wstring& EditorPath) = 0;
  virtual std::wstring GetEditorExe() = 0;
  virtual void SetTrayMessageDisabled(bool ATrayMessageDisabled) = 0;
  virtual bool GetTrayMessageDisabled() = 0;
  virtual void SetDefaultBackupScript(const std::wstring& BackupScript) = 0;
  virtual std::wstring GetDefaultBackupScript() = 0;
  virtual bool GetDarkModeEnabled() = 0;
  virtual void SetDarkModeEnabled(bool DarkModeEnabled) = 0;
  virtual bool GetShowBatchMinimized() = 0;
  virtual void SetShowBatchMinimized(bool ShowBatchMinimized) = 0;
  virtual std::wstring GetWebhook() = 0;
  virtual void SetWebhook(const std::wstring& WebhookUrl) = 0;
  virtual std::wstring GetActivityLogFilename() = 0;
  virtual std::wstring GetConfigDirectory() = 0;
  virtual std::wstring GetConfigDirectory(const std::wstring& filename) = 0;
  virtual std::wstring GetLogDirectory() = 0;
  virtual std::wstring GetLogDirectory(const std::wstring& filename) = 0;
  virtual void SaveControlPosition(const std::wstring& Identifier, HWND Control) = 0;
  virtual void RestoreControlPosition(const std::wstring& Identifier, HWND Control) = 0;
};

class IConfigFileReader {
public:
  virtual ~IConfigFileReader() = default;
  // EConfigFileNotFound for a missing file, EConfigFileUnreadable for one that cannot be read.
  virtual std::unique_ptr<TConfigFileDTO> LoadFromFile(const std::wstring& ApplicationId) = 0;
};

class IConfigFileWriter {
public:
  virtual ~IConfigFileWriter() = default;
  virtual void SaveToFile(const std::wstring& ApplicationId, const TConfigFileDTO& DTO) = 0;
};

class IApplicationConfig;

class IApplicationConfigValidator {
public:
  virtual ~IApplicationConfigValidator() = default;
  virtual TStrings ValidateConfiguration(const std::shared_ptr<IApplicationConfig>& Config) = 0;
};

class IApplicationConfig {
public:
  virtual ~IApplicationConfig() = default;
  virtual std::wstring GetIdentifier() = 0;
  virtual void SetIdentifier(const std::wstring& Value) = 0;
  virtual std::wstring GetExeFile() = 0;
  virtual void SetExeFile(const std::wstring& Value) = 0;
  virtual std::wstring GetExePath() = 0;
  virtual void SetExePath(const std::wstring& Value) = 0;
  virtual std::wstring GetParameters() = 0;
  virtual void SetParameters(const std::wstring& Value) = 0;
  virtual std::wstring GetIconFile() = 0;
  virtual void SetIconFile(const std::wstring& Value) = 0;
  virtual int32_t GetIconIndex() = 0;
  virtual void SetIconIndex(int32_t Value) = 0;
  virtual std::wstring GetScriptLines() = 0;
  virtual void SetScriptLines(const std::wstring& Value) = 0;
  virtual std::wstring GetScriptPath() = 0;
  virtual void SetScriptPath(const std::wstring& Value) = 0;
  virtual int32_t GetScriptDelay() = 0;
  virtual void SetScriptDelay(int32_t Value) = 0;
  virtual std::wstring GetExitMonitorMethod() = 0;
  virtual void SetExitMonitorMethod(const std::wstring& Value) = 0;
  virtual int32_t GetReportDays() = 0;
  virtual bool GetReportEnabled() = 0;
  virtual void SetReportDays(int32_t Value) = 0;
  virtual void SetReportEnabled(bool Value) = 0;
  virtual int32_t GetAppRunningSeconds() = 0;
  virtual TUniqueIcon GetIcon(int Size) = 0;
  // Runs a message loop when the file cannot be loaded: the message box that says why.
  virtual bool LoadFromFile(const std::wstring& ApplicationId) = 0;
  virtual bool SaveToFile(const std::wstring& ApplicationId) = 0;
  // Both run a message loop: the messages of a refused start, and the script's foreground wait.
  virtual void Execute() = 0;
  virtual void RunPostExecuteScript(bool IsCanceled) = 0;
  virtual std::shared_ptr<IApplicationConfigValidator> GetValidator() = 0;
};

class ITrysilDatabase {
public:
  virtual ~ITrysilDatabase() = default;
  virtual TTContext* getContext() = 0;
  virtual TTSQLiteConnection* getConnection() = 0;
};

class IConfigLogger {
public:
  virtual ~IConfigLogger() = default;
  virtual void LogStart(const std::wstring& Identifier, const std::wstring& ExeFile) = 0;
  virtual void LogEndSuccess(const std::wstring& Identifier, double ElapsedTime) = 0;
  virtual void LogEndError(const std::wstring& Identifier, uint32_t Win32ErrorCode) = 0;
  virtual void LogScriptStart(const std::wstring& Identifier) = 0;
  virtual void LogScriptCanceled(const std::wstring& Identifier) = 0;
  virtual void LogScriptEnd(const std::wstring& Identifier, double ElapsedTime) = 0;
};

class IValidationContext {
public:
  virtual ~IValidationContext() = default;
  virtual void Add(const std::wstring& Key, const std::wstring& Value) = 0;
  virtual std::wstring GetValue(const std::wstring& Key) = 0;
};

class IValidationRule {
public:
  virtual ~IValidationRule() = default;
  virtual std::wstring Validate(const std::shared_ptr<IValidationContext>& Context) = 0;
};

class IValidator {
public:
  virtual ~IValidator() = default;
  virtual void AddRule(const std::shared_ptr<IValidationRule>& Rule) = 0;
  virtual TStrings Validate(const std::shared_ptr<IValidationContext>& Context) = 0;
};

class IProcessExitWaiter {
public:
  virtual ~IProcessExitWaiter() = default;
  virtual void SetParameter(const Variant& Value) = 0;
  virtual TExitMonitorMethod GetIdentifier() = 0;
  virtual bool ProcessExists() = 0;
};

class ICreateProcess {
public:
  virtual ~ICreateProcess() = default;
  virtual void SetExecutable(const std::wstring& Value) = 0;
  virtual std::wstring GetExecutable() = 0;
  virtual void SetExecutableRootPath(const std::wstring& Value) = 0;
  virtual std::wstring GetExecutableRootPath() = 0;
  virtual void SetParameterString(const std::wstring& Value) = 0;
  virtual std::wstring GetParameterString() = 0;
  virtual void SetShowWindowMinimized(bool Value) = 0;
  virtual bool GetShowWindowMinimized() = 0;
  virtual void SetAllowUnsafe(bool Value) = 0;
  virtual bool GetAllowUnsafe() = 0;
  virtual uint32_t CreateProcess() = 0;
  // After a start: waits until a GUI program is ready for input, or until a console program's
  // window has appeared (and minimises it when asked); returns early when the program ends or
  // `Cancel` is set. Runs off the main thread, so that the launcher keeps answering meanwhile.
  virtual void WaitForStartUp(HANDLE Cancel) = 0;
  virtual bool Error() = 0;
  virtual uint32_t GetProcessId() = 0;
};

using TSuccessCallbackMethod = std::function<void()>;
// `failure` is what ended a wait when it carries no Windows code (the code is then
// ERROR_GEN_FAILURE), so that its own text can be shown instead of that code's; empty otherwise.
using TErrorCallbackMethod = std::function<void(uint32_t win32_errorcode, std::exception_ptr failure)>;

class IExecutor {
public:
  virtual ~IExecutor() = default;
  // Runs a message loop with wmWaitInForeground, until the program has ended and its callback
  // has returned; the callbacks may run one too.
  virtual void Execute(TWaitMethod WaitMethod, const TSuccessCallbackMethod& OnSuccess,
                       const TErrorCallbackMethod& OnError, bool AllowUnsafe) = 0;
};

using TExecutorFactory = std::function<std::shared_ptr<IExecutor>(
    const std::shared_ptr<ICreateProcess>& CreateProcess, const std::shared_ptr<IProcessExitWaiter>& ExitMethod)>;

// Called once when the countdown before a job's script ends: true when the script was skipped.
using TExecutorCallbackMethod = std::function<void(bool IsCanceled)>;

// The countdown before a job's script, shown where the user sees it; a program that runs
// no job's script registers none.
class ICountdown {
public:
  virtual ~ICountdown() = default;
  virtual void Start(int32_t Seconds, TExecutorCallbackMethod Callback) = 0;
};

class IWebhookManager {
public:
  virtual ~IWebhookManager() = default;
  virtual void ReportStart() = 0;
  virtual void ReportEnd() = 0;
  virtual void ReportError(int32_t ErrorCode) = 0;
};

class IExecCommand {
public:
  virtual ~IExecCommand() = default;
  // Runs a message loop: the messages of the load and of the job's start.
  virtual void Run() = 0;
  virtual std::wstring GetExeFileFromConfig() = 0;
  virtual int32_t GetSecondsRunning() = 0;
};

class IMonitorCommand {
public:
  virtual ~IMonitorCommand() = default;
  // Runs a message loop: the drive's messages, its question and the script's foreground wait.
  virtual void Run(wchar_t DriveLetter) = 0;
};

class IErrorHandler {
public:
  virtual ~IErrorHandler() = default;
  // Both run a message loop: the dialog's, until it is closed.
  virtual void DisplayWin32Error(uint32_t ErrorCode, const std::wstring& Information) = 0;
  virtual int MessageBoxS(HWND hWnd, const std::wstring& lpText, const std::wstring& lpCaption, UINT uType) = 0;
};

class IUtility {
public:
  virtual ~IUtility() = default;
  virtual std::wstring GetWin32ErrorString(uint32_t ErrorCode) = 0;
  // Runs a message loop, as MessageBoxS does: the dialog's, until it is closed.
  virtual void DisplayWin32Error(uint32_t ErrorCode, const std::wstring& Information) = 0;
  virtual void LaunchEditor(const std::wstring& EditorExe, const std::wstring& DestPath,
                            const std::wstring& Parameter) = 0;
  virtual std::wstring RemoveCRFromEndOfString(const std::wstring& AString) = 0;
  virtual std::wstring TStringsToString(const TStrings& AStringList) = 0;
  virtual void StringToTStrings(const std::wstring& AString, TStrings& AStringList) = 0;
  virtual std::wstring GetNowString() = 0;
  virtual std::wstring GetComspec() = 0;
  virtual int MessageBoxS(HWND hWnd, const std::wstring& lpText, const std::wstring& lpCaption, UINT uType) = 0;
  virtual bool IsTrustedExecutableImage(const std::wstring& FileName) = 0;
  virtual bool CheckPasswordComplexity(const std::wstring& Password) = 0;
  virtual bool ShellDeleteFile(HANDLE FormHandle, const std::wstring& FileName, bool Silent, bool Confirmation,
                               bool Undo) = 0;
  virtual std::wstring AbsToRel(const std::wstring& AbsPath, const std::wstring& BasePath) = 0;
  virtual std::wstring RelToAbs(const std::wstring& RelPath, const std::wstring& BasePath) = 0;
  virtual std::wstring Canonicalize(const std::wstring& FileName) = 0;
  virtual std::wstring Expand(const std::wstring& AString) = 0;
};

// Generic choice between two values that the caller has computed.
template <class T>
struct IfThen {
  static T Get(bool Condition, const T& WhenTrue, const T& WhenFalse) { return Condition ? WhenTrue : WhenFalse; }
};
