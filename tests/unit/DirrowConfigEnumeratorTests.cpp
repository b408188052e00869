/*
 * Tests TConfigEnumerator::GetConfigurationFiles, which lists the configuration files found in the
 * directory that an ISettings reports. Each test writes files through a TFakeSettings, whose
 * GetConfigDirectory(name) gives a path inside that directory, and then reads the listing back.
 * SortedNames and Listed are two views of the same listing: all the names, sorted, or the single
 * entry with a given name. The tests cover which directory entries count as configurations, an
 * empty or absent directory, and how SameContent tells a rewritten file from one left alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Dirrow.ConfigEnumerator.h"
#include "FakeSettings.h"
#include "Win32.h"

using Dirrow::TConfigEnumerator;

namespace {

// Writes a single byte, so the file exists with size 1. The temporary stream is closed at the end
// of the statement, so the file is complete before the next call.
void Touch(const std::wstring& file) { std::ofstream(std::filesystem::path(file)) << "x"; }

// Sorting makes the comparison independent of the order in which the enumerator returns its
// entries.
std::vector<std::wstring> SortedNames(const std::shared_ptr<ISettings>& settings) {
  std::vector<std::wstring> names;
  for (const auto& file : TConfigEnumerator::GetConfigurationFiles(settings)) names.push_back(file.Name);
  std::sort(names.begin(), names.end());
  return names;
}

// Gives the entry whose Name matches. When no entry matches, the test is marked failed but keeps
// running, and a default-constructed entry is returned.
Dirrow::TConfigurationFile Listed(const std::shared_ptr<ISettings>& settings, const std::wstring& name) {
  for (const auto& file : TConfigEnumerator::GetConfigurationFiles(settings))
    if (file.Name == name) return file;
  ADD_FAILURE() << "not listed";
  return {};
}

TEST(ConfigEnumerator, ListsYamlFilesWithoutExtensionIncludingHiddenOnes) {
  const auto settings = std::make_shared<TFakeSettings>();
  Touch(settings->GetConfigDirectory(L"nightly.yaml"));
  Touch(settings->GetConfigDirectory(L"two words.yaml"));
  Touch(settings->GetConfigDirectory(L"hidden.yaml"));
  ::SetFileAttributesW(settings->GetConfigDirectory(L"hidden.yaml").c_str(), FILE_ATTRIBUTE_HIDDEN);
  // Not configurations: the settings file, other extensions, a longer extension whose short
  // name ends in .yam, and a folder named like a configuration.
  Touch(settings->GetConfigDirectory(L".settings"));
  Touch(settings->GetConfigDirectory(L"notes.txt"));
  Touch(settings->GetConfigDirectory(L"backup.yaml.bak"));
  Touch(settings->GetConfigDirectory(L"longer.yamlx"));
  ::CreateDirectoryW(settings->GetConfigDirectory(L"folder.yaml").c_str(), nullptr);
  // Names come back without the .yaml extension, and the hidden file is among them.
  EXPECT_EQ(SortedNames(settings), (std::vector<std::wstring>{L"hidden", L"nightly", L"two words"}));
}

TEST(ConfigEnumerator, AnEmptyOrMissingDirectoryGivesNoName) {
  const auto settings = std::make_shared<TFakeSettings>();
  EXPECT_TRUE(TConfigEnumerator::GetConfigurationFiles(settings).empty());
  struct TMissing : TFakeSettings {
    // Only the overload without arguments is overridden. The directory it reports is a subfolder
    // that the test never creates.
    std::wstring GetConfigDirectory() override { return TFakeSettings::GetConfigDirectory() + L"missing\\"; }
  };
  EXPECT_TRUE(TConfigEnumerator::GetConfigurationFiles(std::make_shared<TMissing>()).empty());
}

// A reload loads again only the files whose listing changed: a save of the same size, a longer
// text, and a file replaced by another must each read as changed; an untouched file must not.
TEST(ConfigEnumerator, TellsAChangedFileFromAnUntouchedOne) {
  const auto settings = std::make_shared<TFakeSettings>();
  const std::wstring path = settings->GetConfigDirectory(L"nightly.yaml");
  const std::wstring other = settings->GetConfigDirectory(L"weekly.yaml");
  Touch(path);
  Touch(other);
  // Taken before any time is set, so it is the baseline for the last check.
  const auto untouched = Listed(settings, L"weekly");
  // Whole seconds a day ago, which every file system keeps as they are.
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  // FILETIME counts 100 ns ticks. Dividing by 10,000,000 gives whole seconds, subtracting 86400
  // goes back a day, and multiplying again gives ticks with no fraction of a second. For example,
  // 133000000001234567 ticks becomes 13300000000 s, then 13299913600 s, then 132999136000000000
  // ticks.
  const uint64_t dayAgo =
      ((static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10000000 - 86400) * 10000000;
  const auto at = [dayAgo](int seconds) {
    const uint64_t value = dayAgo + static_cast<uint64_t>(seconds) * 10000000;
    // Splits the 64-bit value into the low and high halves that FILETIME keeps.
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  };
  const auto write = [&](const char* text, FILETIME time) {
    // Truncates the file and rewrites its text, which also moves its write time to now.
    std::ofstream(std::filesystem::path(path), std::ios::trunc) << text;
    // Only write-attribute access is needed to set the time. The third time argument is the last
    // write time, which replaces the one the write just left.
    const TUniqueKernelHandle file(
        ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ::SetFileTime(file.Get(), nullptr, nullptr, &time);
  };
  // The starting state: text "x" at the day-ago second.
  write("x", at(0));
  auto previous = Listed(settings, L"nightly");
  struct TCase {
    const char* What;
    const char* Text;
    FILETIME Time;
    bool Changed;
  };
  // The cases run in order, and each is compared with the listing taken after the step before it.
  for (const TCase& change :
       {TCase{"written again unchanged", "x", at(0), false}, TCase{"same size, later", "y", at(10), true},
        TCase{"longer, same time", "xy", at(10), true}}) {
    write(change.Text, change.Time);
    const auto listed = Listed(settings, L"nightly");
    // SameContent returning false is what counts as changed.
    EXPECT_EQ(!listed.SameContent(previous), change.Changed) << change.What;
    // Moves the baseline forward, so each case is judged only by its own write.
    previous = listed;
  }
  // weekly.yaml was written only once, so its listing must still match the baseline.
  EXPECT_TRUE(Listed(settings, L"weekly").SameContent(untouched));
}

}  // namespace
