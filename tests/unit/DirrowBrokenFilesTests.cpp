/*
 * Tests TBrokenFileNotices. Given a map from file names to broken-file records, TakeMessages
 * returns a message only for a content of a file not yet reported. ShouldWait says whether to hold
 * off because a broken file was written too recently. The helpers build records from an error
 * text, a write time in FILETIME ticks, and a size.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include "Dirrow.BrokenFiles.h"

using namespace Dirrow;

namespace {

ULONGLONG Now() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  // Joins the two FILETIME halves into one 64-bit count of 100-nanosecond ticks.
  return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Written `agoMs` milliseconds ago, `size` bytes long.
TBrokenFile Broken(ULONGLONG agoMs, ULONGLONG size = 10) {
  // One millisecond is 10,000 ticks, so 60000 ms ago means 600,000,000 ticks before now.
  return {L"unexpected end of stream", Now() - agoMs * 10000, size};
}

}  // namespace

TEST(BrokenFileNotices, EachContentOfAFileIsToldOnce) {
  TBrokenFileNotices notices;
  const TBrokenFile first = Broken(60000);
  // It differs from first in both write time and size, so it counts as new content.
  const TBrokenFile second = Broken(50000, 11);
  ASSERT_EQ(notices.TakeMessages({{L"beta", first}}).size(), 1u);
  EXPECT_TRUE(notices.TakeMessages({{L"beta", first}}).empty()) << "the same content is not told again";
  const auto messages = notices.TakeMessages({{L"beta", second}});
  ASSERT_EQ(messages.size(), 1u) << "another content is told about";
  EXPECT_NE(messages.front().find(L"beta.yaml: unexpected end of stream"), std::wstring::npos);
  EXPECT_TRUE(notices.TakeMessages({{L"beta", second}}).empty());
  // An empty map means no file is broken, so the earlier notices are forgotten and "beta" is
  // reported again.
  EXPECT_TRUE(notices.TakeMessages({}).empty());
  EXPECT_EQ(notices.TakeMessages({{L"beta", second}}).size(), 1u) << "broken again after it was valid";
}

TEST(BrokenFileNotices, AFileJustWrittenIsWaitedForAFewTimesAtMost) {
  TBrokenFileNotices notices;
  // A file written longer ago than QuietMs is not waited for.
  EXPECT_FALSE(notices.ShouldWait({{L"beta", Broken(TBrokenFileNotices::QuietMs + 1000)}}));
  EXPECT_FALSE(notices.ShouldWait({}));
  // A just-written file gets MaxWaits waits in a row; the next call gives up and resets the count.
  for (int i = 0; i < TBrokenFileNotices::MaxWaits; ++i) EXPECT_TRUE(notices.ShouldWait({{L"beta", Broken(0)}})) << i;
  EXPECT_FALSE(notices.ShouldWait({{L"beta", Broken(0)}})) << "a file written without end is told about anyway";
  EXPECT_TRUE(notices.ShouldWait({{L"beta", Broken(0)}})) << "the count starts anew";
}
