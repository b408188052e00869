#include <gtest/gtest.h>

#include "Container.h"
#include "Dirrow.NotificationFrame.h"
#include "FakeSettings.h"
#include "Quorvel.AppConfig.h"
#include "Quorvel.CommandLine.h"
#include "Quorvel.Logger.h"
#include "Quorvel.UtilityFunctions.h"
#include "TestFolder.h"

namespace {

struct TLoadCase {
  const wchar_t* File;  // written into the configuration folder; null: none
  const wchar_t* Name;  // the name the tile loads
  const wchar_t* Reason;
};

class TileLoad : public testing::TestWithParam<TLoadCase> {
protected:
  void SetUp() override {
    GlobalContainer().Clear();
    // The reader asks for /localconfig.
    GlobalContainer().RegisterDelegate<ICommandLine>([] {
      return std::make_shared<TCommandLine>(std::make_shared<TUtility>(std::make_shared<TErrorHandler>()),
                                            std::vector<std::wstring>{});
    });
    // The tile reads its file through the program's reader.
    GlobalContainer().RegisterDelegate<IConfigFileReader>(
        [settings = FSettings] { return std::make_shared<TConfigFileReader>(settings); });
    GlobalContainer().Build();
  }
  void TearDown() override { GlobalContainer().Clear(); }

  std::shared_ptr<TFakeSettings> FSettings = std::make_shared<TFakeSettings>();
};

// The reason a tile gives for a file it cannot read says what is wrong with that file: ".yaml" is
// there, only its name is no configuration's.
TEST_P(TileLoad, TheReasonFitsTheFile) {
  if (GetParam().File) WriteBytes(FSettings->GetConfigDirectory(GetParam().File), "exeFile: x\n");
  TApplicationConfig configuration(
      FSettings, GlobalContainer().Resolve<ICommandLine>(),
      std::make_shared<TUtility>(std::make_shared<TErrorHandler>()), std::make_shared<TConfigFileReader>(FSettings),
      std::make_shared<TConfigFileWriter>(FSettings), std::make_shared<TConfigNullLogger>());
  EXPECT_EQ(Dirrow::LoadConfigurationFile(configuration, GetParam().Name), GetParam().Reason);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TileLoad,
    testing::Values(TLoadCase{L"nightly.yaml", L"nightly", L""},
                    TLoadCase{L".yaml", L"", L"The configuration name \"\" cannot be used as a file name"},
                    TLoadCase{nullptr, L"gone", L"The configuration file \"gone.yaml\" was not found"}));

}  // namespace
