#pragma once
// The arithmetic of the countdown before a post-exit script: time kept in tenths of a second,
// one tick per tenth, and an end that is reported only once.
#include <climits>
#include <string>

// The longest delay the countdown holds: its time in tenths must fit a 32-bit number. Longer
// delays are refused where they are configured, never cut short here.
constexpr int MaxDelaySeconds = INT_MAX / 10;

class TCountdown {
public:
  // Starts counting `seconds` down; a negative delay counts as none, a huge one is capped so
  // that the tenths still fit.
  void Start(int seconds);
  // One tenth has passed; true when this tick ends the countdown.
  bool Tick();
  // The next tick ends the countdown.
  void StartNow();
  // Marks the countdown ended; true only for the first call, so its outcome is delivered once.
  bool Finish();

  bool Counting() const { return FCounting; }
  bool Ended() const { return FEnded; }
  int RemainingTenths() const { return FRemainingTenths; }

private:
  int FRemainingTenths = 0;
  bool FCounting = false;
  bool FEnded = false;
};

// "5.3 Seconds" for 53 tenths, with the user's decimal separator and `unit` as given; a time
// below zero reads as zero.
std::wstring RemainingDelayText(int tenths, const std::wstring& unit);
