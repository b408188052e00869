/*
 * Checks the tray helpers of Quorvel.TrayText: reading a drive letter from the unit mask of a
 * volume broadcast, accepting only a whole volume-arrival record, and building the balloon, status
 * and question texts the tray shows.
 */
#include <gtest/gtest.h>

#include "DBTTypes.h"
#include "Quorvel.TrayText.h"

namespace {

struct TMaskCase {
  uint32_t Mask;
  wchar_t Letter;
};

class DriveLetter : public testing::TestWithParam<TMaskCase> {};

TEST_P(DriveLetter, IsTheLowestSetBit) {
  // The fields follow the record's layout: size, device type, a reserved word, the unit mask and
  // flags.
  const TDevBroadcastVolume record{sizeof(TDevBroadcastVolume), DbtDevTypVolume, 0, GetParam().Mask, 0};
  EXPECT_EQ(GetParam().Letter, DriveLetterFromUnitMask(record));
}

// Bit n gives 'A' + n. For example, 0x14 has bits 2 and 4 set, so the lower bit wins and gives
// 'C'. An empty mask and bit 26 both give '[', the character after 'Z'.
INSTANTIATE_TEST_SUITE_P(Masks, DriveLetter,
                         testing::Values(TMaskCase{0x1, L'A'}, TMaskCase{0x10, L'E'}, TMaskCase{0x14, L'C'},
                                         TMaskCase{0x2000000, L'Z'}, TMaskCase{0, L'['},
                                         // Bits above Z name no drive.
                                         TMaskCase{0x4000000, L'['}));

TEST(VolumeArrival, OnlyAVolumeArrivingWithAWholeRecordCounts) {
  TDevBroadcastVolume volume{sizeof(TDevBroadcastVolume), DbtDevTypVolume, 0, 0x10, 0};
  EXPECT_TRUE(IsVolumeArrival(DbtDeviceArrival, &volume));
  EXPECT_FALSE(IsVolumeArrival(0x8004, &volume));  // removal complete
  EXPECT_FALSE(IsVolumeArrival(DbtDeviceArrival, nullptr));
  TDevBroadcastVolume port = volume;
  port.DeviceType = 3;
  // A device type other than a volume is refused, even in a whole record.
  EXPECT_FALSE(IsVolumeArrival(DbtDeviceArrival, &port));
  TDevBroadcastVolume shortHeader = volume;
  shortHeader.Size = 12;  // a header that ends before the unit mask
  EXPECT_FALSE(IsVolumeArrival(DbtDeviceArrival, &shortHeader));
}

TEST(Balloon, NamesTheProgramWithoutFolder) {
  EXPECT_EQ(L"Start application kopia.exe", BalloonText(0, L"C:\\Program Files\\Kopia\\kopia.exe").value());
  // The index picks one entry of a two-entry table, and only the file part of the path is put into
  // it.
  EXPECT_EQ(L"Application a.exe finished.\r\nStarting batch file", BalloonText(1, L"a.exe").value());
}

TEST(Balloon, IndexOutsideTheTableShowsNothing) {
  EXPECT_FALSE(BalloonText(-1, L"a.exe"));
  EXPECT_FALSE(BalloonText(2, L"a.exe"));
}

TEST(Status, ReadsMinutesAndTwoDigitSeconds) {
  // 125 seconds read 2:05, and 59 seconds read 0:59: the seconds always have two digits.
  EXPECT_EQ(L"Status: Application running for 2:05 minutes", StatusText(L"job", 125, L"old"));
  EXPECT_EQ(L"Status: Application running for 0:59 minutes", StatusText(L"job", 59, L"old"));
  // An empty job name gives the waiting line, whatever the seconds.
  EXPECT_EQ(L"Status: Waiting for user", StatusText(L"", 125, L"old"));
  // Not started yet: the line stays as it was.
  EXPECT_EQ(L"old", StatusText(L"job", 0, L"old"));
}

TEST(ConfigError, ListsEveryErrorBetweenBlankLines) {
  EXPECT_EQ(L"Invalid\r\n\r\nfirst\r\nsecond\r\n\r\nWould you like to open the configuration editor now?",
            ConfigErrorQuestion(L"Invalid", {L"first", L"second"}));
  EXPECT_EQ(L"Unreadable\r\n\r\nWould you like to open the configuration editor now?",
            ConfigErrorQuestion(L"Unreadable", {}));
}

TEST(ShortcutQuestion, IsTheMessageAndTheQuestionOnTheirOwnLines) {
  EXPECT_EQ(L"Missing x.yaml\r\nWould you like to delete the invalid shortcut?",
            ShortcutDeleteQuestion(L"Missing x.yaml"));
}

}  // namespace
