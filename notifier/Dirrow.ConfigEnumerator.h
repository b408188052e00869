#pragma once
// Lists the job configurations in the configuration directory.
#include <memory>
#include <string>
#include <vector>

#include "Quorvel.Interfaces.Settings.h"

namespace Dirrow {

class TConfigEnumerator {
public:
  // The names of the *.yaml files (hidden and system ones too) without their extension, in
  // the order the directory search returns them.
  static std::vector<std::wstring> GetConfigurationNames(const std::shared_ptr<ISettings>& Settings);
};

}  // namespace Dirrow
