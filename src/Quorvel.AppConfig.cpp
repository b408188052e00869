/*
 * Reads and writes job configurations as YAML mappings with a fixed set of keys, one file per
 * identifier. The reader finds the file in the current directory under the localconfig parameter,
 * otherwise in the settings' directory, and fills a TConfigFileDTO. Keys that are missing take
 * defaults, some of them taken from the settings. The writer builds a new mapping and replaces the
 * file. Both refuse identifiers that are not plain file-name parts.
 */
#include "Quorvel.AppConfig.h"

#include "Container.h"
#include "FileIO.h"
#include "Format.h"
#include "GnuGetText.h"
#include "PathRules.h"
#include "Yaml.h"

namespace {

void CheckSettings(const std::shared_ptr<ISettings>& settings) {
  if (!settings) throw Exception(L"Settings cannot be nil");
}

}  // namespace

TConfigFileReader::TConfigFileReader(std::shared_ptr<ISettings> Settings) : FSettings(std::move(Settings)) {
  CheckSettings(FSettings);
}

std::wstring TConfigFileReader::GetConfigDirectory() {
  // Only a boolean true counts; an absent parameter or one of another type falls back to the
  // settings' directory.
  const Variant localConfig = GlobalContainer().Resolve<ICommandLine>()->GetParameter(L"localconfig");
  if (const bool* local = std::get_if<bool>(&localConfig); local && *local) {
    std::wstring folder(MAX_PATH, L'\0');
    // When the buffer is too small, GetCurrentDirectoryW returns the size needed including the
    // terminator, and otherwise the length without it. For example, a 300-character path first
    // returns 301; the retry fills 300 characters and the resize trims the buffer to them.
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
  if (!IsFileNamePart(ApplicationId) || !FileExists(name))
    throw EConfigFileNotFound(Format(Tr(L"The configuration file \"%s.yaml\" was not found"), {ApplicationId}));
  auto dto = std::make_unique<TConfigFileDTO>();
  dto->id = ApplicationId;
  TYamlNode root;
  // A read or parse error is only written to the debugger and yields nullptr, unlike a missing
  // file, which throws.
  try {
    root = TYamlDocument::LoadFromFile(name).Root();
  } catch (const Exception& error) {
    ::OutputDebugStringW((L"Quorvel: " + error.Message()).c_str());
    return nullptr;
  }
  dto->exeFile = root.Value(L"exeFile").ToString(L"");
  dto->exePath = root.Value(L"exePath").ToString(L"");
  dto->arguments = root.Value(L"arguments").ToString(L"");
  dto->icon_file = root.Value(L"icon_file").ToString(L"");
  dto->icon_index = root.Value(L"icon_index").ToInteger(0);
  // Defaults for missing keys: script and post_exit_delay come from the settings, report_enabled
  // is true, report_days is 7 and monitor_method names the by-process-name method.
  dto->script = root.Value(L"script").ToString(FSettings->GetDefaultBackupScript());
  dto->script_path = root.Value(L"script_path").ToString(L"");
  dto->post_exit_delay = root.Value(L"post_exit_delay").ToInteger(FSettings->GetDefaultPostExitDelay());
  dto->allow_unsafe = root.Value(L"allow_unsafe").ToBoolean(false);
  dto->report_enabled = root.Value(L"report_enabled").ToBoolean(true);
  dto->report_days = root.Value(L"report_days").ToInteger(7);
  dto->monitor_method = root.Value(L"monitor_method").ToString(ExitMonitorMethodName(TExitMonitorMethod::emByProcessName));
  return dto;
}

TConfigFileWriter::TConfigFileWriter(std::shared_ptr<ISettings> Settings) : FSettings(std::move(Settings)) {
  CheckSettings(FSettings);
}

void TConfigFileWriter::SaveToFile(const std::wstring& ApplicationId, const TConfigFileDTO& DTO) {
  if (!IsFileNamePart(ApplicationId))
    throw Exception(Format(Tr(L"The configuration name \"%s\" cannot be used as a file name"), {ApplicationId}));
  const std::wstring path = FSettings->GetConfigDirectory(ApplicationId + L".yaml");
  TYamlDocument document = TYamlDocument::CreateMapping();
  TYamlNode root = document.Root();
  // The id key is written, although LoadFromFile takes the id from the file name and not from this
  // key.
  root.AddOrSetValue(L"id", ApplicationId);
  root.AddOrSetValue(L"exeFile", DTO.exeFile);
  root.AddOrSetValue(L"exePath", DTO.exePath);
  root.AddOrSetValue(L"arguments", DTO.arguments);
  root.AddOrSetValue(L"icon_file", DTO.icon_file);
  root.AddOrSetValue(L"icon_index", DTO.icon_index);
  root.AddOrSetValue(L"script", DTO.script);
  root.AddOrSetValue(L"script_path", DTO.script_path);
  root.AddOrSetValue(L"post_exit_delay", DTO.post_exit_delay);
  // allow_unsafe appears only when set; the reader treats its absence as false, so both cases read
  // back unchanged.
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
