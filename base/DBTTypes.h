#pragma once
// The volume record that Windows hands over with WM_DEVICECHANGE, read without windows.h.
#include <cstddef>
#include <cstdint>

constexpr uintptr_t DbtDeviceArrival = 0x8000;  // DBT_DEVICEARRIVAL
constexpr uint32_t DbtDevTypVolume = 2;         // DBT_DEVTYP_VOLUME

// DEV_BROADCAST_VOLUME, little-endian.
struct TDevBroadcastVolume {
  uint32_t Size;
  uint32_t DeviceType;
  uint32_t Reserved;
  uint32_t UnitMask;  // bit n: drive letter A + n
  uint16_t Flags;
};

// True for a volume's arrival whose record is large enough to hold the unit mask; a header
// that claims less is not read further.
bool IsVolumeArrival(uintptr_t event, const TDevBroadcastVolume* record);

// The letter of the lowest drive in the mask; "[" (the character after Z) when none of the
// 26 drive bits is set, for which no drive file exists.
wchar_t DriveLetterFromUnitMask(const TDevBroadcastVolume& record);
