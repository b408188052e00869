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

class Tile : public testing::Test {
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

  std::shared_ptr<TApplicationConfig> Configuration() {
    return std::make_shared<TApplicationConfig>(
        FSettings, GlobalContainer().Resolve<ICommandLine>(),
        std::make_shared<TUtility>(std::make_shared<TErrorHandler>()), std::make_shared<TConfigFileReader>(FSettings),
        std::make_shared<TConfigFileWriter>(FSettings), std::make_shared<TConfigNullLogger>());
  }

  std::shared_ptr<TFakeSettings> FSettings = std::make_shared<TFakeSettings>();
};

class TileLoad : public Tile, public testing::WithParamInterface<TLoadCase> {};

// The reason a tile gives for a file it cannot read says what is wrong with that file: ".yaml" is
// there, only its name is no configuration's.
TEST_P(TileLoad, TheReasonFitsTheFile) {
  if (GetParam().File) WriteBytes(FSettings->GetConfigDirectory(GetParam().File), "exeFile: x\n");
  EXPECT_EQ(Dirrow::LoadConfigurationFile(*Configuration(), GetParam().Name), GetParam().Reason);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TileLoad,
    testing::Values(TLoadCase{L"nightly.yaml", L"nightly", L""},
                    TLoadCase{L".yaml", L"", L"The configuration name \"\" cannot be used as a file name"},
                    TLoadCase{nullptr, L"gone", L"The configuration file \"gone.yaml\" was not found"}));

// A manual run is owned by the tile actions from its start until it has ended, whoever else
// lets it go (the press that started it, a skip that reloads its tile, the tile), and the
// overview hears once, when neither a run nor a handler is left.
TEST_F(Tile, ARunIsKeptUntilItHasEndedAndTheOverviewHearsWhenNoActionIsLeft) {
  int ended = 0;
  Dirrow::TTileActions actions([&ended] { ++ended; });
  std::weak_ptr<IApplicationConfig> first;
  std::weak_ptr<IApplicationConfig> second;
  {
    const Dirrow::TTileActions::TScope press(actions);
    const auto run = Configuration();
    first = run;
    actions.KeepRun(run);
  }
  {
    const Dirrow::TTileActions::TScope press(actions);
    const auto run = Configuration();
    second = run;
    actions.KeepRun(run);
  }
  EXPECT_FALSE(first.expired());
  EXPECT_FALSE(second.expired());
  EXPECT_TRUE(actions.InProgress());
  EXPECT_EQ(ended, 0);
  const IApplicationConfig* const secondRun = second.lock().get();
  actions.RunEnded(first.lock().get());
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(ended, 0);
  {
    const Dirrow::TTileActions::TScope press(actions);
    actions.RunEnded(secondRun);
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(ended, 0) << "a handler still runs";
  }
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(actions.InProgress());
  actions.RunEnded(secondRun);
  EXPECT_EQ(ended, 1) << "a run that has ended ends once";
}

}  // namespace
