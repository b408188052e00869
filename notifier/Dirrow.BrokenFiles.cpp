/*
 * Finds configuration files that fail with an unreadable error and stamps each with its last write
 * and size. A reload calls Find, then ShouldWait until it answers false, then TakeMessages. FWaits
 * counts the waits in a row, and FTold keeps the stamp each file was last told with.
 */
#include "Dirrow.BrokenFiles.h"

#include "GnuGetText.h"

namespace Dirrow {

namespace {

// FILETIME counts 100-nanosecond units, so 10000 of them make a millisecond; QuietMs 2000 becomes
// 20,000,000 units.
constexpr ULONGLONG FileTimeUnitsPerMs = 10000;

ULONGLONG FileTimeValue(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void ReadStamp(const std::wstring& path, TBrokenFile& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // When the attributes cannot be read, the stamp stays 0 and 0: such a file is never taken as
  // recently written, and it is told once.
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
  file.LastWrite = FileTimeValue(data.ftLastWriteTime);
  file.Size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

TBrokenFiles TBrokenFileNotices::Find(const std::vector<std::wstring>& Names, IConfigFileReader& Reader,
                                      const std::wstring& Directory) {
  TBrokenFiles broken;
  for (const auto& name : Names) {
    try {
      Reader.LoadFromFile(name);
    } catch (const EConfigFileNotFound&) {
      // Gone or no file name: the reload itself handles that without a message.
    } catch (const EConfigFileUnreadable& error) {
      TBrokenFile& file = broken[name];
      file.Reason = error.Message();
      ReadStamp(Directory + name + L".yaml", file);
    }
  }
  return broken;
}

bool TBrokenFileNotices::ShouldWait(const TBrokenFiles& Broken) {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const ULONGLONG quietSince = FileTimeValue(now) - QuietMs * FileTimeUnitsPerMs;
  for (const auto& [name, file] : Broken)
    if (file.LastWrite > quietSince && FWaits < MaxWaits) {
      ++FWaits;
      return true;
    }
  // Reached when no file is recent or all MaxWaits waits were used; either way the next reload
  // starts counting anew.
  FWaits = 0;
  return false;
}

std::vector<std::wstring> TBrokenFileNotices::TakeMessages(const TBrokenFiles& Broken) {
  std::vector<std::wstring> messages;
  // Forgetting files that are no longer broken means a file that breaks again with the same stamp
  // is told about again.
  std::erase_if(FTold, [&Broken](const auto& told) { return !Broken.contains(told.first); });
  for (const auto& [name, file] : Broken) {
    const auto told = FTold.find(name);
    if (told != FTold.end() && told->second.LastWrite == file.LastWrite && told->second.Size == file.Size) continue;
    FTold[name] = file;
    // The file's name with the reason: the message may come for any of the tiles.
    messages.push_back(Tr(L"The configuration file could not be loaded. Please check the parameters of Quorvel") +
                       L"\n" + name + L".yaml: " + file.Reason);
  }
  return messages;
}

}  // namespace Dirrow
