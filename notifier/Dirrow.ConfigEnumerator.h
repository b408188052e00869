#pragma once
// Lists the job configurations in the configuration directory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel.Interfaces.Settings.h"

namespace Dirrow {

// One *.yaml file: its name without the extension, and what tells one content of it from
// another without reading it.
struct TConfigurationFile {
  std::wstring Name;
  uint64_t LastWrite = 0;  // FILETIME units
  uint64_t Size = 0;

  bool SameContent(const TConfigurationFile& other) const { return LastWrite == other.LastWrite && Size == other.Size; }
};

class TConfigEnumerator {
public:
  // The *.yaml files (hidden and system ones too), in the order the directory search returns them.
  static std::vector<TConfigurationFile> GetConfigurationFiles(const std::shared_ptr<ISettings>& Settings);
};

}  // namespace Dirrow
