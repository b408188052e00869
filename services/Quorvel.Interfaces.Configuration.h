#pragma once
// A job configuration: its record, file, validation, icon and run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Quorvel.Exceptions.h"
#include "Win32.h"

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

class IIconExtractor {
public:
  virtual ~IIconExtractor() = default;
  // The icon drawn at `Size` pixels square, from the file's own picture of that size where it
  // has one.
  virtual TUniqueIcon GetIcon(const std::wstring& ExeFile, const std::wstring& IconFile, int32_t IconIndex,
                              int Size) = 0;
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
  // Both return once their program or script has started; the run goes on in callbacks on the
  // main thread. They run the message loops of the boxes that tell of a refused or failed start.
  virtual void Execute() = 0;
  virtual void RunPostExecuteScript(bool IsCanceled) = 0;
  // The post-exit script run by hand, as a run of its own whose start row holds `StartText`; `Ended`
  // gets 0 or the failure's code when the run has ended. False, and nothing done, while a run of
  // this object goes on.
  virtual bool ExecuteScriptManually(const std::wstring& StartText, std::function<void(uint32_t Code)> Ended) = 0;
  virtual std::shared_ptr<IApplicationConfigValidator> GetValidator() = 0;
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

// Called once when the countdown before a job's script ends: true when the script was skipped.
using TExecutorCallbackMethod = std::function<void(bool IsCanceled)>;

// The countdown before a job's script, shown where the user sees it; a program that runs
// no job's script registers none.
class ICountdown {
public:
  virtual ~ICountdown() = default;
  virtual void Start(int32_t Seconds, TExecutorCallbackMethod Callback) = 0;
};
