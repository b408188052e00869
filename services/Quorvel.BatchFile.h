#pragma once
// The temporary batch file of one post-exit script run. Its name is a name that the system
// reserves in the user's temporary folder with ".cmd" appended; the file is always created
// new, never overwriting one that is there, and it goes together with the reservation when
// the object is destroyed, so nothing is left behind.
#include <string>

class TTemporaryBatchFile {
public:
  // Writes `content`; raises with the system's text when no name can be reserved or the file
  // cannot be written, leaving nothing behind.
  explicit TTemporaryBatchFile(const std::string& content);
  TTemporaryBatchFile(const TTemporaryBatchFile&) = delete;
  TTemporaryBatchFile& operator=(const TTemporaryBatchFile&) = delete;
  ~TTemporaryBatchFile();

  // Full name of the batch file.
  const std::wstring& FileName() const { return FFileName; }

private:
  std::wstring FReservedName;
  std::wstring FFileName;
};
