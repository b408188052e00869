#pragma once
// Files of the system read whole and replaced without loss: new content goes to a temporary
// file in the same folder, which then takes the old file's place in one step, so a failure
// at any point leaves either the old or the new file, never none.
#include <cstdint>
#include <string>
#include <string_view>

#include "Quorvel.Exceptions.h"

// The new content is complete, but the old file could not be replaced (read-only, or held
// open by another program); the old file is unchanged and no temporary file is left.
class EFileReplaceError : public Exception {
public:
  EFileReplaceError(const std::wstring& message, uint32_t errorCode) : Exception(message), FErrorCode(errorCode) {}
  uint32_t ErrorCode() const noexcept { return FErrorCode; }

private:
  uint32_t FErrorCode;
};

// Larger files are refused rather than read into memory; no file of the system comes near.
inline constexpr uint64_t MaxReadFileSize = 4ull * 1024 * 1024;

// The whole content; others may read, rename or delete the file meanwhile but not write it.
std::string ReadFileContent(const std::wstring& fileName);
// Replaces the file's content (creating the file when missing) by way of a temporary file.
void WriteFileReplacing(const std::wstring& fileName, std::string_view content);

// An existing file; a directory does not count, a symbolic link counts when its target exists.
bool FileExists(const std::wstring& fileName);
// An existing directory, symbolic links followed.
bool DirectoryExists(const std::wstring& path);
// Creates the directory with every missing parent; false when it does not exist afterwards.
bool ForceDirectories(const std::wstring& path);
