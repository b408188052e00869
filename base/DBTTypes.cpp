/*
 * Recognises a volume arrival in a device-change record and picks its drive letter.
 */
#include "DBTTypes.h"

bool IsVolumeArrival(uintptr_t event, const TDevBroadcastVolume* record) {
  return event == DbtDeviceArrival && record && record->DeviceType == DbtDevTypVolume &&
         record->Size >= offsetof(TDevBroadcastVolume, Flags);
}

wchar_t DriveLetterFromUnitMask(const TDevBroadcastVolume& record) {
  uint32_t mask = record.UnitMask;
  int n = 0;
  // Stops at the lowest set bit, or after 26 bits when none is set.
  while ((mask & 1) == 0 && n < 26) {
    mask >>= 1;
    ++n;
  }
  return static_cast<wchar_t>(L'A' + n);
}
