#pragma once
// The icon of a job configuration: from its icon file, its executable, the system's shell
// library, or the program's own icon, whichever gives one first.
#include "Quorvel.Interfaces.h"

class TIconExtractor : public IIconExtractor {
public:
  // Always a new icon of the caller's, also for the program's own icon; empty only when not
  // even that can be copied.
  TUniqueIcon GetIcon(const std::wstring& ExeFile, const std::wstring& IconFile, int32_t IconIndex) override;
};
