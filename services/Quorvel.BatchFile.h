#pragma once
// The temporary batch file of one post-exit script run. Its name is a name that the system
// reserves in the user's temporary folder with ".cmd" appended; the file is always created
// new, never overwriting one that is there, and it goes together with the reservation when
// the object is destroyed, unless it is kept for a script that still reads it.
#include <string>

class TTemporaryBatchFile {
public:
  // Writes `content`; raises an EOSError with the system's code, naming the folder or the file,
  // when no name can be reserved or the file cannot be written, leaving nothing behind.
  explicit TTemporaryBatchFile(const std::string& content);
  TTemporaryBatchFile(const TTemporaryBatchFile&) = delete;
  TTemporaryBatchFile& operator=(const TTemporaryBatchFile&) = delete;
  ~TTemporaryBatchFile();

  // Full name of the batch file.
  const std::wstring& FileName() const { return FFileName; }
  // Leaves the file and its reservation on disk: the command interpreter reads a batch file
  // line by line while it runs, so a script that outlives this object would stop at its next
  // line if the file went.
  void Keep() { FKept = true; }

private:
  std::wstring FReservedName;
  std::wstring FFileName;
  bool FKept = false;
};
