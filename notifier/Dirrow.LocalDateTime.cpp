/*
 * Formats a TDateTime in the user's locale. The value is decoded into a SYSTEMTIME, and the short
 * date comes from GetDateFormatEx. Unless every time part is zero, a space and the time from
 * GetTimeFormatEx follow.
 */
#include "Dirrow.LocalDateTime.h"

#include <windows.h>

namespace {

std::wstring FromApi(int (*call)(const SYSTEMTIME&, wchar_t*, int), const SYSTEMTIME& time) {
  // The first call, without a buffer, returns the length needed including the terminating null.
  // The second call fills the buffer, and the text is cut before that null. A failed first call
  // gives empty text.
  const int length = call(time, nullptr, 0);
  if (length <= 0) return L"";
  std::wstring text(static_cast<size_t>(length), L'\0');
  text.resize(static_cast<size_t>(call(time, text.data(), length)) - 1);
  return text;
}

}  // namespace

std::wstring LocalDateTimeText(TDateTime value) {
  const TDateTimeStamp stamp = DecodeDateTime(value);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(stamp.Year);
  time.wMonth = static_cast<WORD>(stamp.Month);
  time.wDay = static_cast<WORD>(stamp.Day);
  time.wHour = static_cast<WORD>(stamp.Hour);
  time.wMinute = static_cast<WORD>(stamp.Minute);
  time.wSecond = static_cast<WORD>(stamp.Second);
  time.wMilliseconds = static_cast<WORD>(stamp.Millisecond);
  std::wstring text = FromApi(
      [](const SYSTEMTIME& t, wchar_t* buffer, int size) {
        return ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buffer, size, nullptr);
      },
      time);
  if (stamp.Hour || stamp.Minute || stamp.Second || stamp.Millisecond)
    text += L" " +
            FromApi([](const SYSTEMTIME& t, wchar_t* buffer,
                       int size) { return ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &t, nullptr, buffer, size); },
                    time);
  return text;
}
