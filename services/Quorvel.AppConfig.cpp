#include "Quorvel.AppConfig.h"

#include <algorithm>

#include "Application.h"
#include "Container.h"
#include "EventBus.h"
#include "FileIO.h"
#include "Format.h"
#include "GnuGetText.h"
#include "PathRules.h"
#include "Quorvel.BatchFile.h"
#include "Quorvel.BatchText.h"
#include "Quorvel.Countdown.h"
#include "Quorvel.Database.h"
#include "Quorvel.Events.h"
#include "Quorvel.Executor.h"
#include "Quorvel.Logger.h"
#include "Quorvel.ProcessRules.h"
#include "Quorvel.ProgramRun.h"
#include "Quorvel.TextRules.h"
#include "Quorvel.Validator.h"
#include "Quorvel.Webhook.h"
#include "Yaml.h"

namespace {

void CheckSettings(const std::shared_ptr<ISettings>& settings) {
  if (!settings) throw Exception(L"Settings cannot be nil");
}

const std::vector<std::wstring>& MonitorMethodNames() {
  static const std::vector<std::wstring> names{ExitMonitorMethodName(TExitMonitorMethod::emByProcessId),
                                               ExitMonitorMethodName(TExitMonitorMethod::emByProcessName),
                                               ExitMonitorMethodName(TExitMonitorMethod::emByProcessPath)};
  return names;
}

// One of the three names exactly, letter case included; anything else means the default.
std::wstring KnownMonitorMethod(const std::wstring& value) {
  const auto& names = MonitorMethodNames();
  if (std::find(names.begin(), names.end(), value) != names.end()) return value;
  return ExitMonitorMethodName(TExitMonitorMethod::emByProcessName);
}

// The webhook's code for an executable that Windows does not trust.
constexpr int32_t UntrustedExecutableError = 11;
// The tray's balloon texts and icons of a run.
constexpr int BalloonApplicationStarted = 0;
constexpr int BalloonScriptStarting = 1;
constexpr int IconScriptRunning = 1;

void PostBalloon(int messageIndex) {
  TEventBus::Default().Post<IDisplayBalloonEvent>(std::make_shared<TDisplayBalloonEvent>(messageIndex));
}

// Whether `ApplicationId` + ".yaml" is a file of the configuration folder: ".yaml" alone is not,
// since an empty identifier can be neither logged nor run.
bool NamesConfigurationFile(const std::wstring& ApplicationId) {
  return !ApplicationId.empty() && IsFileNamePart(ApplicationId);
}

// The file as the writer and the configuration object both write it.
void WriteConfigFile(ISettings& settings, const std::wstring& ApplicationId, const TConfigFileDTO& DTO) {
  if (!NamesConfigurationFile(ApplicationId))
    throw Exception(Format(Tr(L"The configuration name \"%s\" cannot be used as a file name"), {ApplicationId}));
  const std::wstring path = settings.GetConfigDirectory(ApplicationId + L".yaml");
  TYamlDocument document = TYamlDocument::CreateMapping();
  TYamlNode root = document.Root();
  root.AddOrSetValue(L"id", ApplicationId);
  root.AddOrSetValue(L"exeFile", DTO.exeFile);
  root.AddOrSetValue(L"exePath", DTO.exePath);
  root.AddOrSetValue(L"arguments", DTO.arguments);
  root.AddOrSetValue(L"icon_file", DTO.icon_file);
  root.AddOrSetValue(L"icon_index", DTO.icon_index);
  root.AddOrSetValue(L"script", DTO.script);
  root.AddOrSetValue(L"script_path", DTO.script_path);
  root.AddOrSetValue(L"post_exit_delay", DTO.post_exit_delay);
  if (DTO.allow_unsafe) root.AddOrSetValue(L"allow_unsafe", true);
  root.AddOrSetValue(L"report_enabled", DTO.report_enabled);
  root.AddOrSetValue(L"report_days", DTO.report_days);
  root.AddOrSetValue(L"monitor_method", DTO.monitor_method);
  try {
    WriteFileReplacing(path, document.Emit());
  } catch (const EFileReplaceError&) {
    throw Exception(Format(Tr(L"File \"%s.yaml\" could not be overwritten"), {ApplicationId}));
  }
}

}  // namespace

TConfigFileReader::TConfigFileReader(std::shared_ptr<ISettings> Settings) : FSettings(std::move(Settings)) {
  CheckSettings(FSettings);
}

std::wstring TConfigFileReader::GetConfigDirectory() {
  const Variant localConfig = GlobalContainer().Resolve<ICommandLine>()->GetParameter(L"localconfig");
  if (const bool* local = std::get_if<bool>(&localConfig); local && *local) {
    std::wstring folder(MAX_PATH, L'\0');
    DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (length >= folder.size()) {
      folder.resize(length);
      length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    }
    folder.resize(length);
    return IncludeTrailingBackslash(folder);
  }
  return FSettings->GetConfigDirectory();
}

std::wstring TConfigFileReader::GetConfigFileName(const std::wstring& ApplicationId) {
  return GetConfigDirectory() + ApplicationId + L".yaml";
}

std::unique_ptr<TConfigFileDTO> TConfigFileReader::LoadFromFile(const std::wstring& ApplicationId) {
  const std::wstring name = GetConfigFileName(ApplicationId);
  // An identifier with a path in it names no configuration of the directory.
  if (!NamesConfigurationFile(ApplicationId) || !FileExists(name))
    throw EConfigFileNotFound(Format(Tr(L"The configuration file \"%s.yaml\" was not found"), {ApplicationId}));
  auto dto = std::make_unique<TConfigFileDTO>();
  dto->id = ApplicationId;
  TYamlNode root;
  try {
    root = TYamlDocument::Parse(ReadFileContent(name)).Root();
  } catch (const Exception& error) {
    throw EConfigFileUnreadable(error.Message());
  }
  dto->exeFile = root.Value(L"exeFile").ToString(L"");
  dto->exePath = root.Value(L"exePath").ToString(L"");
  dto->arguments = root.Value(L"arguments").ToString(L"");
  dto->icon_file = root.Value(L"icon_file").ToString(L"");
  dto->icon_index = root.Value(L"icon_index").ToInteger(0);
  dto->script = root.Value(L"script").ToString(FSettings->GetDefaultBackupScript());
  dto->script_path = root.Value(L"script_path").ToString(L"");
  dto->post_exit_delay = root.Value(L"post_exit_delay").ToInteger(FSettings->GetDefaultPostExitDelay());
  dto->allow_unsafe = root.Value(L"allow_unsafe").ToBoolean(false);
  dto->report_enabled = root.Value(L"report_enabled").ToBoolean(true);
  dto->report_days = root.Value(L"report_days").ToInteger(7);
  dto->monitor_method =
      root.Value(L"monitor_method").ToString(ExitMonitorMethodName(TExitMonitorMethod::emByProcessName));
  return dto;
}

TConfigFileWriter::TConfigFileWriter(std::shared_ptr<ISettings> Settings) : FSettings(std::move(Settings)) {
  CheckSettings(FSettings);
}

void TConfigFileWriter::SaveToFile(const std::wstring& ApplicationId, const TConfigFileDTO& DTO) {
  WriteConfigFile(*FSettings, ApplicationId, DTO);
}

TApplicationConfig::TApplicationConfig(std::shared_ptr<ISettings> Settings, std::shared_ptr<ICommandLine> CommandLine,
                                       std::shared_ptr<IUtility> Utility,
                                       std::shared_ptr<IConfigFileReader> ConfigFileReader,
                                       std::shared_ptr<IConfigFileWriter> ConfigFileWriter,
                                       std::shared_ptr<IConfigLogger> ConfigLogger)
    : FData(std::make_unique<TConfigFileDTO>()),
      FConfigFileReader(std::move(ConfigFileReader)),
      FConfigFileWriter(std::move(ConfigFileWriter)),
      FConfigLogger(std::move(ConfigLogger)),
      FCommandLine(std::move(CommandLine)),
      FUtility(std::move(Utility)),
      FSettings(std::move(Settings)) {
  CheckNotNull(FSettings, L"Settings");
  CheckNotNull(FCommandLine, L"CommandLine");
  CheckNotNull(FConfigFileReader, L"ConfigFileReader");
  CheckNotNull(FConfigFileWriter, L"ConfigFileWriter");
  CheckNotNull(FConfigLogger, L"ConfigLogger");
  CheckNotNull(FUtility, L"Utility");
}

TApplicationConfig::~TApplicationConfig() {
  // Released while its script still runs (the launcher ended meanwhile): the script reads its
  // file to the end, and nothing of this run is left to remove it afterwards. It stays in the
  // temporary folder, as any program's left-over temporary file does.
  if (FBatchFile && FRunState == TRunState::ScriptRunning) FBatchFile->Keep();
}

std::wstring TApplicationConfig::GetIdentifier() { return FData->id; }
void TApplicationConfig::SetIdentifier(const std::wstring& Value) { FData->id = Value; }
std::wstring TApplicationConfig::GetExeFile() { return FData->exeFile; }
void TApplicationConfig::SetExeFile(const std::wstring& Value) { FData->exeFile = Value; }
std::wstring TApplicationConfig::GetExePath() { return FData->exePath; }
void TApplicationConfig::SetExePath(const std::wstring& Value) { FData->exePath = Value; }
std::wstring TApplicationConfig::GetParameters() { return FData->arguments; }
void TApplicationConfig::SetParameters(const std::wstring& Value) { FData->arguments = Value; }
std::wstring TApplicationConfig::GetIconFile() { return FData->icon_file; }
void TApplicationConfig::SetIconFile(const std::wstring& Value) { FData->icon_file = Value; }
int32_t TApplicationConfig::GetIconIndex() { return FData->icon_index; }
void TApplicationConfig::SetIconIndex(int32_t Value) { FData->icon_index = Value; }
std::wstring TApplicationConfig::GetScriptLines() { return FData->script; }
void TApplicationConfig::SetScriptLines(const std::wstring& Value) { FData->script = Value; }
std::wstring TApplicationConfig::GetScriptPath() { return FData->script_path; }
void TApplicationConfig::SetScriptPath(const std::wstring& Value) { FData->script_path = Value; }
int32_t TApplicationConfig::GetScriptDelay() { return FData->post_exit_delay; }
void TApplicationConfig::SetScriptDelay(int32_t Value) { FData->post_exit_delay = Value; }
std::wstring TApplicationConfig::GetExitMonitorMethod() { return KnownMonitorMethod(FData->monitor_method); }
void TApplicationConfig::SetExitMonitorMethod(const std::wstring& Value) {
  FData->monitor_method = KnownMonitorMethod(Value);
}
int32_t TApplicationConfig::GetReportDays() { return FData->report_days; }
bool TApplicationConfig::GetReportEnabled() { return FData->report_enabled; }
void TApplicationConfig::SetReportDays(int32_t Value) { FData->report_days = Value; }
void TApplicationConfig::SetReportEnabled(bool Value) { FData->report_enabled = Value; }

int32_t TApplicationConfig::GetAppRunningSeconds() { return RunningSecondsSince(FAppStartTime, LocalNow()); }

TUniqueIcon TApplicationConfig::GetIcon(int Size) {
  return GlobalContainer().Resolve<IIconExtractor>()->GetIcon(GetExeFile(), GetIconFile(), GetIconIndex(), Size);
}

bool TApplicationConfig::LoadFromFile(const std::wstring& ApplicationId) {
  try {
    FData = FConfigFileReader->LoadFromFile(ApplicationId);
    return true;
  } catch (const EConfigFileUnreadable& error) {
    // The reason on a line of its own: the size limit, the line and column, the system's error.
    FUtility->MessageBoxS(nullptr,
                          Tr(L"The configuration file could not be loaded. Please check the parameters of Quorvel") +
                              L"\n" + error.Message(),
                          Tr(L"Error!"), 0);
    return false;
  }
}

bool TApplicationConfig::SaveToFile(const std::wstring& ApplicationId) {
  WriteConfigFile(*FSettings, ApplicationId, *FData);
  return true;
}

void TApplicationConfig::Execute() {
  // A second run would take the first one's executor and webhook reports from under it.
  if (FRunState != TRunState::NotStarted) throw Exception(L"A job configuration runs its job once");
  // The callbacks reach this object only through a weak reference.
  if (weak_from_this().expired()) throw Exception(L"A job configuration runs only when it is shared");
  if (!IsValidConfig()) return;
  FWebhookManager = WebhookFactory::GetInstance(FSettings->GetWebhook(), GetIdentifier());
  FRunState = TRunState::ProgramRunning;
  FTimer.Start();
  Log([this] { FConfigLogger->LogStart(GetIdentifier(), GetExeFile()); });
  // The accessor gives one of the three names, and "emByProcessName" for anything else.
  FMainExecutor = MakeExecutor({GetExeFile(), GetExePath(), GetParameters()}, GetExitMonitorMethod());
  FWebhookManager->ReportStart();
  try {
    FMainExecutor->Execute(TWaitMethod::wmWaitInBackground, BoundCallback(&TApplicationConfig::OnMainSuccess),
                           BoundErrorCallback(TRunState::ProgramRunning), FData->allow_unsafe);
    // The running time counts from the attempt, also when the start failed.
    FAppStartTime = LocalNow();
    // A start that failed has been reported already: the tray is not told that it started.
    if (FRunState != TRunState::Ended) PostBalloon(BalloonApplicationStarted);
  } catch (const EDigitallyUnsigned& error) {
    FUtility->MessageBoxS(nullptr,
                          Format(Tr(L"This application \"%s\" is not digitally signed and will not be executed. Please "
                                    L"set \"Allow Unsafe\" to true to enable"),
                                 {FileNamePart(error.Message())}),
                          Tr(L"Error!"), 0);
    FRunState = TRunState::Ended;
    FWebhookManager->ReportError(UntrustedExecutableError);
    ShowLogFailure();
    TerminateWhenExec();
  } catch (...) {
    // The start row and "start" are out: the run is closed before the caller hears of it.
    RecordFailure(FailureCodeOf(std::current_exception()));
    throw;
  }
}

void TApplicationConfig::OnMainSuccess() {
  if (FRunState != TRunState::ProgramRunning) return;
  FTimer.Stop();
  FRunState = TRunState::ProgramEnded;
  Log([this] { FConfigLogger->LogEndSuccess(GetIdentifier(), FTimer.ElapsedSeconds()); });
  if (Application().Terminated()) {
    EndWithTheProgram();
    return;
  }
  if (GetScriptDelay() < 1) {
    RunPostExecuteScript(false);
    return;
  }
  try {
    ShowCountdown();
  } catch (...) {
    FailRun(std::current_exception());
  }
}

void TApplicationConfig::ShowCountdown() {
  // The window outlives this object when the program ends during the countdown.
  GlobalContainer().Resolve<ICountdown>()->Start(GetScriptDelay(), [self = weak_from_this()](bool IsCanceled) {
    if (const auto config = self.lock()) config->RunPostExecuteScript(IsCanceled);
  });
}

void TApplicationConfig::RunPostExecuteScript(bool IsCanceled) {
  if (FRunState == TRunState::NotStarted) throw Exception(L"The job of this configuration has not been started");
  // A second call would run the script, log and report the end once more.
  if (FRunState != TRunState::ProgramEnded)
    throw Exception(L"The post-exit script of this run has been started already");
  // The countdown's end may come while the program ends.
  if (Application().Terminated()) {
    EndWithTheProgram();
    return;
  }
  FRunState = TRunState::ScriptRunning;
  FTimer.Start();
  if (IsCanceled) {
    Log([this] { FConfigLogger->LogScriptCanceled(GetIdentifier()); });
    OnScriptSuccess();
    return;
  }
  Log([this] { FConfigLogger->LogScriptStart(GetIdentifier()); });
  try {
    if (!FManualRun) TEventBus::Default().Post<IChangeIconEvent>(std::make_shared<TChangeIconEvent>(IconScriptRunning));
    const std::wstring batchFile = WriteBatchFile();
    if (!FManualRun) PostBalloon(BalloonScriptStarting);
    FScriptExecutor = StartBatch(
        FUtility->GetComspec(), batchFile, GetScriptPath(), !FManualRun && FSettings->GetShowBatchMinimized(),
        BoundCallback(&TApplicationConfig::OnScriptSuccess), BoundErrorCallback(TRunState::ScriptRunning));
  } catch (...) {
    // Nothing ran: without this the run would stay open, and after the program's end nobody
    // would hear of it.
    FailRun(std::current_exception());
  }
}

bool TApplicationConfig::ExecuteScriptManually(const std::wstring& StartText,
                                               std::function<void(uint32_t Code)> Ended) {
  if (FRunState != TRunState::NotStarted && FRunState != TRunState::Ended) return false;
  if (Application().Terminated()) return false;
  FManualRun = true;
  FManualRunEnded = std::move(Ended);
  FWebhookManager.reset();
  Log([this, &StartText] { FConfigLogger->LogStart(GetIdentifier(), StartText); });
  // A run by hand starts where the launcher's run has seen its program end well.
  FRunState = TRunState::ProgramEnded;
  RunPostExecuteScript(false);
  return true;
}

void TApplicationConfig::OnScriptSuccess() {
  if (FRunState != TRunState::ScriptRunning) return;
  FTimer.Stop();
  FRunState = TRunState::Ended;
  Log([this] { FConfigLogger->LogScriptEnd(GetIdentifier(), FTimer.ElapsedSeconds()); });
  if (FWebhookManager) FWebhookManager->ReportEnd();
  FinishRun(0);
}

void TApplicationConfig::OnError(uint32_t LastWin32Error, std::exception_ptr failure) {
  // Only the program's or the script's own failure: a late or second callback changes nothing.
  if (FRunState != TRunState::ProgramRunning && FRunState != TRunState::ScriptRunning) return;
  // A failure without a Windows code is told in its own words, not in those of the code that
  // stands for it in the log.
  if (failure) {
    FailRun(failure);
    return;
  }
  // The program's own failure concerns its file; the script's the interpreter's, which it does not name.
  const std::wstring fileName = FRunState == TRunState::ProgramRunning ? GetExeFile() : std::wstring();
  RecordFailure(LastWin32Error);
  if (!FManualRun)
    GlobalContainer().Resolve<IErrorHandler>()->DisplayWin32Error(LastWin32Error, L"FConfigLogger.LogEndError",
                                                                  fileName);
  FinishRun(LastWin32Error);
}

bool TApplicationConfig::RecordFailure(uint32_t code) {
  if (FRunState == TRunState::Ended) return false;
  FTimer.Stop();
  FRunState = TRunState::Ended;
  Log([this, code] { FConfigLogger->LogEndError(GetIdentifier(), code); });
  // A run by hand has no row of its program's end: this one closes it, with the time it took.
  if (FManualRun) Log([this] { FConfigLogger->LogEndSuccess(GetIdentifier(), FTimer.ElapsedSeconds()); });
  if (FWebhookManager) FWebhookManager->ReportError(static_cast<int32_t>(code));
  return true;
}

void TApplicationConfig::FailRun(std::exception_ptr error) {
  const uint32_t code = FailureCodeOf(error);
  if (!RecordFailure(code)) return;
  Application().HandleException(error);
  FinishRun(code);
}

void TApplicationConfig::EndWithTheProgram() {
  FRunState = TRunState::Ended;
  if (FWebhookManager) FWebhookManager->ReportError(ERROR_CANCELLED);
  ShowLogFailure();
}

void TApplicationConfig::FinishRun(uint32_t code) {
  // The script has ended; its file is of no further use, also when the launcher stays.
  FBatchFile.reset();
  ShowLogFailure();
  if (!FManualRun) {
    if (code == 0) TerminateWhenExec();
    return;
  }
  // Taken out first: the one told may start the next run at once.
  if (const auto ended = std::exchange(FManualRunEnded, nullptr)) ended(code);
}

TSuccessCallbackMethod TApplicationConfig::BoundCallback(void (TApplicationConfig::*method)()) {
  return [self = weak_from_this(), method] {
    if (const auto config = self.lock()) ((*config).*method)();
  };
}

TErrorCallbackMethod TApplicationConfig::BoundErrorCallback(TRunState step) {
  // A step's failure counts only while that step runs.
  return [self = weak_from_this(), step](uint32_t code, std::exception_ptr failure) {
    if (const auto config = self.lock(); config && config->FRunState == step) config->OnError(code, failure);
  };
}

void TApplicationConfig::Log(const std::function<void()>& entry) {
  try {
    entry();
  } catch (const std::exception&) {
    // Every failure a row can meet (a thread the writer could not start, memory) is one of these.
    const std::wstring reason = ExceptionMessage(std::current_exception());
    ::OutputDebugStringW((L"Quorvel: " + reason).c_str());
    if (FLogFailure.empty()) FLogFailure = reason;
  }
}

void TApplicationConfig::ShowLogFailure() {
  if (FLogFailure.empty()) return;
  ::ShowLogFailure(*FUtility, {FLogFailure});
  FLogFailure.clear();
}

void TApplicationConfig::TerminateWhenExec() {
  const Variant exec = FCommandLine->GetParameter(L"exec");
  // Edits in the configuration editor are not lost to the run's end: the editor asks first, and
  // the launcher stays in the tray when the user keeps them.
  if (const std::wstring* id = std::get_if<std::wstring>(&exec); id && !id->empty() && !Application().Terminated())
    Application().TerminateWhenAllowed();
}

std::shared_ptr<IApplicationConfigValidator> TApplicationConfig::GetValidator() { return shared_from_this(); }

TStrings TApplicationConfig::ValidateConfiguration(const std::shared_ptr<IApplicationConfig>&) {
  return ValidateConfig();
}

TStrings TApplicationConfig::ValidateConfig() {
  TValidator validator;
  // Without a program nothing can run; said before the start is logged or the trust check
  // speaks of an unnamed application.
  validator.AddRule(std::make_shared<TStringNotEmptyValidationRule>(L"exeFile"));
  validator.AddRule(std::make_shared<TFileExistsValidationRule>(L"exeFile"));
  validator.AddRule(std::make_shared<TDirectoryExistsValidationRule>(L"exePath"));
  validator.AddRule(std::make_shared<TDirectoryExistsValidationRule>(L"script_path"));
  validator.AddRule(std::make_shared<TStringNotEmptyValidationRule>(L"script"));
  validator.AddRule(std::make_shared<TFileExistsValidationRule>(L"icon_file"));
  validator.AddRule(std::make_shared<TStringNotEmptyValidationRule>(L"id"));
  validator.AddRule(std::make_shared<TStringIsInListValidationRule>(L"monitor_method", MonitorMethodNames()));
  // A longer delay would not fit the countdown; it is refused instead of being cut short.
  validator.AddRule(std::make_shared<TIntegerAtMostValidationRule>(L"post_exit_delay", MaxDelaySeconds));
  const auto context = std::make_shared<TValidationContext>();
  context->Add(L"id", GetIdentifier());
  context->Add(L"exeFile", GetExeFile());
  context->Add(L"exePath", GetExePath());
  context->Add(L"script_path", GetScriptPath());
  context->Add(L"script", GetScriptLines());
  context->Add(L"icon_file", GetIconFile());
  context->Add(L"monitor_method", GetExitMonitorMethod());
  context->Add(L"post_exit_delay", std::to_wstring(GetScriptDelay()));
  return validator.Validate(context);
}

bool TApplicationConfig::IsValidConfig() {
  const TStrings errors = ValidateConfig();
  if (errors.empty()) return true;
  HandleValidationErrors(errors);
  return false;
}

void TApplicationConfig::HandleValidationErrors(const TStrings& Errors) {
  std::wstring text =
      Format(Tr(L"The following errors occurred when checking the configuration \"%s\":"), {GetIdentifier()}) +
      L"\r\n\r\n";
  for (const std::wstring& error : Errors) text += error + L"\r\n";
  text += L"\r\n" + Tr(L"Would you like to open the configuration file in an editor?");
  const int answer = FUtility->MessageBoxS(nullptr, text, ErrorDialogCaption, MB_YESNO | MB_ICONERROR);
  // An identifier that is no plain file name names no configuration file, and quoted into
  // the editor's command line it could add arguments of its own.
  if (answer == IDYES && !GetIdentifier().empty() && IsFileNamePart(GetIdentifier())) {
    std::wstring editor = FSettings->GetEditorExe();
    if (!FileExists(editor)) editor = FSettings->GetDefaultEditor();
    FUtility->LaunchEditor(editor, FSettings->GetConfigDirectory(),
                           L"\"" + FSettings->GetConfigDirectory(GetIdentifier() + L".yaml") + L"\"");
  }
  Application().Terminate();
}

std::wstring TApplicationConfig::WriteBatchFile() {
  TStrings lines;
  FUtility->StringToTStrings(GetScriptLines(), lines);
  // The earlier run's file goes first, so that no batch file outlives its run.
  FBatchFile.reset();
  FBatchFile = std::make_unique<TTemporaryBatchFile>(BatchFileContent(lines));
  return FBatchFile->FileName();
}

std::wstring TApplicationConfig::GetBatchFileName() const { return FBatchFile ? FBatchFile->FileName() : L""; }
