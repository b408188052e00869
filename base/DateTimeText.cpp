/*
 * Converts between TDateTime, its broken-down TDateTimeStamp and the storage text. Dates go
 * through a day count since 1970-01-01, computed in 400-year eras and shifted by EpochDays to the
 * 1899-12-30 base; times of day go through milliseconds. Every conversion checks its fields with
 * IsValid, so encoding throws for an impossible stamp and reading text returns nothing for one.
 */
#include "DateTimeText.h"

#include <cmath>
#include <cstdint>

#include "Format.h"
#include "Quorvel.TextRules.h"

namespace {

constexpr int64_t MillisecondsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that the leap day falls at the end of a year; eras of 400
  // years, 146097 days each, repeat exactly.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

// DaysFromCivil(1899, 12, 30) is -25569, since 1970-01-01 lies 25569 days later.
const int64_t EpochDays = DaysFromCivil(1899, 12, 30);

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

bool IsValid(const TDateTimeStamp& s) {
  // Month is checked before DaysInMonth uses it to index its table.
  return s.Year >= 1 && s.Year <= 9999 && s.Month >= 1 && s.Month <= 12 && s.Day >= 1 &&
         s.Day <= DaysInMonth(s.Year, s.Month) && s.Hour >= 0 && s.Hour < 24 && s.Minute >= 0 && s.Minute < 60 &&
         s.Second >= 0 && s.Second < 60 && s.Millisecond >= 0 && s.Millisecond < 1000;
}

// Reads `count` decimal digits at `pos`; false when any of them is not a digit.
bool ReadDigits(const std::wstring& text, size_t pos, size_t count, int& value) {
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    value = value * 10 + (text[i] - L'0');
  }
  return true;
}

}  // namespace

TDateTime EncodeDateTime(const TDateTimeStamp& s) {
  if (!IsValid(s))
    throw EDateTimeError(Format(L"Invalid date and time %d-%d-%d %d:%d:%d.%d",
                                {s.Year, s.Month, s.Day, s.Hour, s.Minute, s.Second, s.Millisecond}));
  const int64_t ms = ((s.Hour * 60 + s.Minute) * 60 + s.Second) * 1000 + s.Millisecond;
  // Example: a stamp 10957 days after 1970-01-01 at noon gives 10957 + 25569 + 0.5 = 36526.5.
  return static_cast<double>(DaysFromCivil(s.Year, static_cast<unsigned>(s.Month), static_cast<unsigned>(s.Day)) -
                             EpochDays) +
         static_cast<double>(ms) / MillisecondsPerDay;
}

TDateTimeStamp DecodeDateTime(TDateTime value) {
  const int64_t total = std::llround(value * MillisecondsPerDay);
  int64_t days = total / MillisecondsPerDay;
  int64_t ms = total % MillisecondsPerDay;
  // The remainder takes the sign of the dividend; moving a negative one into the previous day
  // makes -0.25 read as the day before 1899-12-30 at 18:00.
  if (ms < 0) {
    ms += MillisecondsPerDay;
    --days;
  }
  TDateTimeStamp s{};
  CivilFromDays(days + EpochDays, s.Year, s.Month, s.Day);
  s.Millisecond = static_cast<int>(ms % 1000);
  s.Second = static_cast<int>(ms / 1000 % 60);
  s.Minute = static_cast<int>(ms / 60000 % 60);
  s.Hour = static_cast<int>(ms / 3600000);
  return s;
}

std::wstring DateTimeToStorageText(TDateTime value) {
  if (!std::isfinite(value)) throw EDateTimeError(L"Invalid date and time");
  const TDateTimeStamp s = DecodeDateTime(value);
  // Decoding accepts any year; this check rejects one outside 1 to 9999, such as a day count
  // before year 1.
  if (!IsValid(s)) throw EDateTimeError(Format(L"Date outside the years 1 to 9999: %d", {s.Year}));
  return Format(L"%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d",
                {s.Year, s.Month, s.Day, s.Hour, s.Minute, s.Second, s.Millisecond});
}

std::optional<TDateTime> TryStorageTextToDateTime(const std::wstring& text) {
  // Positions of the separators in "YYYY-MM-DD HH:MM:SS.SSS".
  static const std::wstring shape = L"0000-00-00 00:00:00.000";
  const bool withMilliseconds = text.size() == shape.size();
  bool ok = withMilliseconds || text.size() == 19;
  // Each position that is not a digit in the shape must hold the same separator; a 19-character
  // text is compared with the first 19 characters of the shape.
  for (size_t i = 0; ok && i < text.size(); ++i)
    if (shape[i] != L'0') ok = text[i] == shape[i];
  TDateTimeStamp s{};
  // The length and shape checks come first, so ReadDigits never reads past the end. IsValid then
  // refuses impossible days such as a 30th of February.
  ok = ok && ReadDigits(text, 0, 4, s.Year) && ReadDigits(text, 5, 2, s.Month) && ReadDigits(text, 8, 2, s.Day) &&
       ReadDigits(text, 11, 2, s.Hour) && ReadDigits(text, 14, 2, s.Minute) && ReadDigits(text, 17, 2, s.Second) &&
       (!withMilliseconds || ReadDigits(text, 20, 3, s.Millisecond)) && IsValid(s);
  if (!ok) return std::nullopt;
  return EncodeDateTime(s);
}

TDateTime StorageTextToDateTime(const std::wstring& text) {
  if (const auto value = TryStorageTextToDateTime(text)) return *value;
  throw EDateTimeError(L"'" + ShortPrefix(text) + L"' is not a valid date and time");
}

int32_t RunningSecondsSince(TDateTime start, TDateTime now) {
  // The negated comparison also returns 0 for a NaN start.
  if (!(start >= 1.0) || !std::isfinite(now)) return 0;
  // Rounded to the millisecond first, so that 5 s stored as a day fraction do not read as 4.
  const double milliseconds = std::round((now - start) * MillisecondsPerDay);
  // trunc drops fractions toward zero, so 1.5 s gives 1 and -1.5 s gives -1.
  const double seconds = std::trunc(milliseconds / 1000);
  if (seconds >= INT32_MAX) return INT32_MAX;
  if (seconds <= INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(seconds);
}
