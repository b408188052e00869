#pragma once
// The icon of a job configuration: from its icon file, its executable, the system's shell
// library, or the program's own icon, whichever gives one first.
#include "Quorvel.Interfaces.Configuration.h"

// An icon resource of the module (null: the system's icons) drawn at `size` pixels square: its
// picture of that size, or the next larger one scaled down; empty when there is none.
TUniqueIcon LoadIconAtSize(HINSTANCE module, const wchar_t* name, int size);

// The program's own icon at `size`; the system's where the module has none (test programs).
TUniqueIcon ApplicationIcon(int size);

class TIconExtractor : public IIconExtractor {
public:
  // Always an icon of its own, also the program's own icon; empty only when not even that can be
  // loaded.
  TUniqueIcon GetIcon(const std::wstring& ExeFile, const std::wstring& IconFile, int32_t IconIndex, int Size) override;
};
