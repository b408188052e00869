#pragma once
// The icon of a job configuration: from its icon file, its executable, the system's shell
// library, or the program's own icon, whichever gives one first.
#include "Quorvel.Interfaces.h"

class TIconExtractor : public IIconExtractor {
public:
  // Always a new handle that the caller destroys, also for the program's own icon; null only
  // when not even that can be copied.
  HICON GetIcon(const std::wstring& ExeFile, const std::wstring& IconFile, int32_t IconIndex) override;
};
