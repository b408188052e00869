#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Dirrow.ConfigEnumerator.h"
#include "FakeSettings.h"

using Dirrow::TConfigEnumerator;

namespace {

void Touch(const std::wstring& file) { std::ofstream(std::filesystem::path(file)) << "x"; }

std::vector<std::wstring> SortedNames(const std::shared_ptr<ISettings>& settings) {
  auto names = TConfigEnumerator::GetConfigurationNames(settings);
  std::sort(names.begin(), names.end());
  return names;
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
  EXPECT_EQ(SortedNames(settings), (std::vector<std::wstring>{L"hidden", L"nightly", L"two words"}));
}

TEST(ConfigEnumerator, AnEmptyOrMissingDirectoryGivesNoName) {
  const auto settings = std::make_shared<TFakeSettings>();
  EXPECT_TRUE(TConfigEnumerator::GetConfigurationNames(settings).empty());
  struct TMissing : TFakeSettings {
    std::wstring GetConfigDirectory() override { return TFakeSettings::GetConfigDirectory() + L"missing\\"; }
  };
  EXPECT_TRUE(TConfigEnumerator::GetConfigurationNames(std::make_shared<TMissing>()).empty());
}

}  // namespace
