/*
 * TCountdown counts in tenths of a second. Start sets the count from seconds, each Tick takes off
 * one tenth and reports when none remain, and StartNow makes the next Tick report. Finish ends the
 * countdown once, after which Start, Tick and StartNow do nothing. RemainingDelayText formats a
 * count of tenths with one decimal.
 */
#include "Quorvel.Countdown.h"

#include <algorithm>

#include "Format.h"

void TCountdown::Start(int seconds) {
  if (FEnded) return;
  // Seconds are clamped to 0..MaxDelaySeconds, so Start(5) needs 50 ticks.
  FRemainingTenths = std::clamp(seconds, 0, MaxDelaySeconds) * 10;
  FCounting = true;
}

bool TCountdown::Tick() {
  if (!FCounting || FEnded) return false;
  --FRemainingTenths;
  // After reaching zero, Tick keeps returning true on each call until Finish is called.
  return FRemainingTenths <= 0;
}

void TCountdown::StartNow() {
  if (!FEnded) FRemainingTenths = 0;
}

bool TCountdown::Finish() {
  if (FEnded) return false;
  FEnded = true;
  FCounting = false;
  return true;
}

std::wstring RemainingDelayText(int tenths, const std::wstring& unit) {
  // 37 tenths with unit "s" gives "3.7 s" using the configured decimal separator; negative counts
  // show as 0.0.
  return Format(L"%0.1f %s", {std::max(tenths, 0) / 10.0, unit});
}
