#pragma once
// Configuration files that exist but cannot be read, and which of them the user is told about:
// each content of a file once, and only when it has not been written for a while. A file saved
// slowly, or left half written, thus brings one message at most, and a file that ends up valid
// none.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "Quorvel.Interfaces.Configuration.h"

namespace Dirrow {

struct TBrokenFile {
  std::wstring Reason;
  // The file's last write (FILETIME units) and size: what tells one content from another.
  ULONGLONG LastWrite = 0;
  ULONGLONG Size = 0;
};

// By configuration name.
using TBrokenFiles = std::map<std::wstring, TBrokenFile>;

class TBrokenFileNotices {
public:
  // A broken file written more recently than this may still be being written.
  static constexpr ULONGLONG QuietMs = 2000;
  // How often in a row a reload waits for such a file before it tells anyway.
  static constexpr int MaxWaits = 10;

  // The files `Directory`<name>.yaml of `Names` that exist but cannot be read.
  static TBrokenFiles Find(const std::vector<std::wstring>& Names, IConfigFileReader& Reader,
                           const std::wstring& Directory);
  // True when one of them was written less than QuietMs ago: the reload should wait a little
  // and read again. False after MaxWaits such answers in a row.
  bool ShouldWait(const TBrokenFiles& Broken);
  // The messages owed, one per file whose present content has not been told about yet; a file
  // that is no longer broken is forgotten.
  std::vector<std::wstring> TakeMessages(const TBrokenFiles& Broken);

private:
  std::map<std::wstring, TBrokenFile> FTold;
  int FWaits = 0;
};

}  // namespace Dirrow
