/*
 * Checks the date-time helpers. EncodeDateTime turns calendar fields into a count of days since
 * 1899-12-30, with the time of day as a fraction. DecodeDateTime turns that back into fields,
 * rounded to the millisecond. The storage text form "YYYY-MM-DD hh:mm:ss.fff" is written and read
 * in both directions. Bad input makes the throwing functions raise EDateTimeError and makes
 * TryStorageTextToDateTime return false.
 */
#include <gtest/gtest.h>

#include "DateTimeText.h"

TEST(DateTime, EncodesDaysSince1899_12_30WithTheTimeAsFraction) {
  EXPECT_EQ(EncodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0.0);
  // 1900-01-01 is two days after 1899-12-30, so it encodes as 2.0.
  EXPECT_EQ(EncodeDateTime({1900, 1, 1, 0, 0, 0, 0}), 2.0);
  // Noon is half a day, which gives the .5.
  EXPECT_EQ(EncodeDateTime({2024, 2, 29, 12, 0, 0, 0}), 45351.5);
  // March 1 is one day after 2024-02-29, and 6 hours is 6/24 = 0.25 of a day.
  EXPECT_DOUBLE_EQ(EncodeDateTime({2024, 3, 1, 6, 0, 0, 0}), 45352.25);
}

TEST(DateTime, RefusesImpossibleDates) {
  EXPECT_THROW(EncodeDateTime({2023, 2, 29, 0, 0, 0, 0}), EDateTimeError);
  EXPECT_THROW(EncodeDateTime({2024, 1, 1, 24, 0, 0, 0}), EDateTimeError);
  // Only years up to four digits are accepted.
  EXPECT_THROW(EncodeDateTime({10000, 1, 1, 0, 0, 0, 0}), EDateTimeError);
}

TEST(DateTime, DecodingRoundsToTheMillisecondAcrossMidnight) {
  // Adding 0.0004/86400 of a day adds 0.4 ms, giving 23:59:59.9994, which must round down to .999.
  const TDateTime almostMidnight = EncodeDateTime({2023, 12, 31, 23, 59, 59, 999}) + 0.0004 / 86400;
  const auto s = DecodeDateTime(almostMidnight);
  EXPECT_EQ((std::vector<int>{s.Year, s.Month, s.Day, s.Hour, s.Minute, s.Second, s.Millisecond}),
            (std::vector<int>{2023, 12, 31, 23, 59, 59, 999}));
  // A further 0.2 ms gives .9996, which rounds up to a whole second; the carry runs through the
  // minutes, hours and day into the new year.
  const auto next = DecodeDateTime(almostMidnight + 0.0002 / 86400);
  EXPECT_EQ((std::vector<int>{next.Year, next.Month, next.Day, next.Hour, next.Millisecond}),
            (std::vector<int>{2024, 1, 1, 0, 0}));
}

class StorageTextRoundTrip : public testing::TestWithParam<const wchar_t*> {};

TEST_P(StorageTextRoundTrip, ReadsBackToTheSameText) {
  // The value read from the text must write back to the identical string, from year 0001 to 9999.
  EXPECT_EQ(DateTimeToStorageText(StorageTextToDateTime(GetParam())), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageTextRoundTrip,
                         testing::Values(L"2024-02-29 23:59:59.999", L"1899-12-30 00:00:00.000",
                                         L"0001-01-01 00:00:00.001", L"9999-12-31 23:59:59.999",
                                         L"2038-01-19 03:14:08.500", L"2000-02-29 12:34:56.789"));

TEST(StorageText, SecondsWithoutFractionAreRead) {
  // The ".fff" part may be missing, and then it reads as 0 ms.
  EXPECT_EQ(StorageTextToDateTime(L"2024-05-06 07:08:09"), EncodeDateTime({2024, 5, 6, 7, 8, 9, 0}));
}

class StorageTextInvalid : public testing::TestWithParam<const wchar_t*> {};

TEST_P(StorageTextInvalid, IsRefused) {
  EXPECT_THROW(StorageTextToDateTime(GetParam()), EDateTimeError);
  EXPECT_FALSE(TryStorageTextToDateTime(GetParam()));
}

// Refused inputs include a 'T' separator, two or four fraction digits, a two-digit year, a letter
// among the digits and a bare day number.
INSTANTIATE_TEST_SUITE_P(Cases, StorageTextInvalid,
                         testing::Values(L"", L"2024-02-30 10:00:00.000", L"2024-13-01 10:00:00.000",
                                         L"2024-01-01T10:00:00.000", L"2024-01-01 10:00:00.00",
                                         L"2024-01-01 24:00:00.000", L"2024-01-01 10:60:00.000",
                                         L"24-01-01 10:00:00.000", L"2024-01-01 10:00:0a.000", L"45351.5",
                                         L"2024-01-01 10:00:00.0000"));

TEST(StorageText, MessageQuotesOnlyTheStartOfAHugeValue) {
  // 10 << 20 adds 10,485,760 'x' characters, yet the message must stay under 100 characters while
  // still quoting the start of the text.
  const std::wstring huge = L"31.12.2024 10:00" + std::wstring(10 << 20, L'x');
  try {
    StorageTextToDateTime(huge);
    FAIL();
  } catch (const EDateTimeError& error) {
    EXPECT_LT(error.Message().size(), 100u);
    EXPECT_NE(error.Message().find(L"'31.12.2024 10:00"), std::wstring::npos);
  }
}

TEST(StorageText, TextOrderIsTimeOrder) {
  const TDateTime times[] = {
      EncodeDateTime({999, 12, 31, 23, 0, 0, 0}), EncodeDateTime({2023, 12, 31, 23, 59, 59, 999}),
      EncodeDateTime({2024, 1, 1, 0, 0, 0, 0}),   EncodeDateTime({2024, 1, 1, 0, 0, 0, 1}),
      EncodeDateTime({2024, 1, 1, 9, 0, 0, 0}),   EncodeDateTime({2024, 1, 1, 10, 0, 0, 0})};
  // Every pair is compared, so string order must match numeric order; year 999 has to be written
  // as 0999.
  for (const TDateTime a : times)
    for (const TDateTime b : times) EXPECT_EQ(a < b, DateTimeToStorageText(a) < DateTimeToStorageText(b));
}

TEST(StorageText, ValuesOutsideFourDigitYearsAreRefused) {
  // One day past 9999-12-31 would need a five-digit year, and -700000 days falls before year 1.
  EXPECT_THROW(DateTimeToStorageText(EncodeDateTime({9999, 12, 31, 0, 0, 0, 0}) + 1), EDateTimeError);
  EXPECT_THROW(DateTimeToStorageText(-700000), EDateTimeError);
}
