#pragma once
// Asking the user for a file or a directory; the service keeps the last confirmed answer.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

enum class TOpenOption { ofNoChangeDir, ofFileMustExist, ofNoTestFileCreate, ofEnableSizing };
using TOpenOptions = std::set<TOpenOption>;

class IFileDialogService {
public:
  virtual ~IFileDialogService() = default;
  // The open-file dialog; true when the user confirmed a file.
  virtual bool SelectFile(const std::wstring& Filter, const std::wstring& Title, const std::wstring& InitialDir,
                          const TOpenOptions& Options) = 0;
  // The directory chooser; true when the user confirmed a directory. `Title` is not used.
  virtual bool SelectDirectory(const std::wstring& Title, const std::wstring& InitialDir) = 0;
  // The last confirmed file or directory; a cancelled dialog leaves it unchanged.
  virtual std::wstring GetResult() = 0;
};

class TFileDialogService : public IFileDialogService {
public:
  bool SelectFile(const std::wstring& Filter, const std::wstring& Title, const std::wstring& InitialDir,
                  const TOpenOptions& Options) override;
  bool SelectDirectory(const std::wstring& Title, const std::wstring& InitialDir) override;
  std::wstring GetResult() override { return FResult; }

private:
  std::wstring FResult;
};

// The container's delegate: a new service for every resolution.
std::shared_ptr<IFileDialogService> CreateFileDialogService();

// The flags of the open-file dialog for the options (the Explorer-style dialog always).
uint32_t OpenFileNameFlags(const TOpenOptions& Options);
