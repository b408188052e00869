#pragma once
// Job configuration files `<id>.yaml`: read into and written from a TConfigFileDTO.
#include "Quorvel.Interfaces.h"

class TConfigFileReader : public IConfigFileReader {
public:
  explicit TConfigFileReader(std::shared_ptr<ISettings> Settings);

  // With /localconfig the process's current directory, else the configuration directory;
  // always ending in a backslash.
  std::wstring GetConfigDirectory();
  std::wstring GetConfigFileName(const std::wstring& ApplicationId);
  // Nothing when the file exists but cannot be read as YAML; EConfigFileNotFound when there
  // is no such file, or when the identifier cannot name a file of the directory.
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
