#pragma once
// Local date-times as the log database keeps them: a day count since 1899-12-30 with the
// time of day as fraction in memory, and the text "YYYY-MM-DD HH:MM:SS.SSS" on disk, which
// both programs read back to the same value and which orders chronologically in SQL.
#include <cstdint>
#include <optional>
#include <string>

#include "Quorvel.Exceptions.h"

// Days since 1899-12-30 00:00, the time of day as fraction; 0 means "no date".
using TDateTime = double;

struct TDateTimeStamp {
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
};

class EDateTimeError : public Exception {
public:
  using Exception::Exception;
};

// Raises EDateTimeError for a field outside its range (years 1 to 9999).
TDateTime EncodeDateTime(const TDateTimeStamp& stamp);
// Rounded to the millisecond.
TDateTimeStamp DecodeDateTime(TDateTime value);

// "YYYY-MM-DD HH:MM:SS.SSS"; raises EDateTimeError outside the years 1 to 9999.
std::wstring DateTimeToStorageText(TDateTime value);
// Reads "YYYY-MM-DD HH:MM:SS.SSS" or "YYYY-MM-DD HH:MM:SS"; raises EDateTimeError for any
// other text or an impossible date. The message quotes only the start of a long text.
TDateTime StorageTextToDateTime(const std::wstring& text);
// The same reading without an exception: nothing for a text that is not a stored date-time.
std::optional<TDateTime> TryStorageTextToDateTime(const std::wstring& text);

// Whole seconds, fractions dropped, from a start to a later time; 0 while the start is below
// 1.0, that is, not set.
int32_t RunningSecondsSince(TDateTime start, TDateTime now);
