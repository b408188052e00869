/*
 * Checks how RunNotifier starts from the global container. SetUp registers settings and
 * command-line delegates that count how often they are resolved, adds a singleton database over
 * the fake settings, then builds the container. TearDown finalizes the notifier, releases the
 * database and clears the container, so each test starts empty. After the run, the tests read the
 * globals LogDataModule and GlobalDatabase.
 */
#include <gtest/gtest.h>

#include "Container.h"
#include "DataModule.h"
#include "Dirrow.Startup.h"
#include "FakeSettings.h"
#include "FileIO.h"
#include "Quorvel.Database.h"
#include "Quorvel.Interfaces.CommandLine.h"

namespace {

class TFakeCommandLine : public ICommandLine {
public:
  Variant GetParameter(const std::wstring&) override { return false; }
  void ShowUsage() override {}
};

class NotifierStartup : public testing::Test {
protected:
  void SetUp() override {
    TContainer& container = GlobalContainer();
    container.RegisterDelegate<ISettings>([this] {
      ++SettingsResolved;
      return Settings;
    });
    container.RegisterDelegate<ICommandLine>([this] {
      ++CommandLineResolved;
      return std::make_shared<TFakeCommandLine>();
    });
    // A singleton, so the GlobalDatabase the notifier holds can be compared with a fresh Resolve.
    container.RegisterType<ITrysilDatabase, TTrysilDatabase, ISettings>().AsSingleton();
    container.Build();
  }
  void TearDown() override {
    FinalizeNotifier();
    ReleaseDatabase();
    GlobalContainer().Clear();
  }

  std::wstring DatabaseFile() { return Settings->GetLogDirectory(L"log.db3"); }

  std::shared_ptr<TFakeSettings> Settings = std::make_shared<TFakeSettings>();
  int SettingsResolved = 0;
  int CommandLineResolved = 0;
};

TEST_F(NotifierStartup, WithLoggingDisabledEndsAfterReadingSettingsAndCommandLine) {
  Settings->LogEnabled = false;
  // Opening a connection through a separate database object first provides the log file; the last
  // test skips this step and expects no file.
  TTrysilDatabase(Settings).getConnection();
  RunNotifier(GlobalContainer());
  EXPECT_FALSE(LogDataModule);
  EXPECT_TRUE(GlobalDatabase);
  // Settings may be resolved more than once, but the command line exactly once.
  EXPECT_GE(SettingsResolved, 1);
  EXPECT_EQ(CommandLineResolved, 1);
}

TEST_F(NotifierStartup, WithLoggingEnabledHoldsTheDatabaseAndCreatesTheDataModuleUntilTheEnd) {
  TTrysilDatabase(Settings).getConnection();
  RunNotifier(GlobalContainer());
  EXPECT_EQ(GlobalDatabase, GlobalContainer().Resolve<ITrysilDatabase>());
  ASSERT_TRUE(LogDataModule);
  EXPECT_TRUE(LogDataModule->LogConnection().Connected());
  EXPECT_EQ(LogDataModule->LogConnection().Database(), DatabaseFile());
  // TearDown calls FinalizeNotifier a second time after this.
  FinalizeNotifier();
  EXPECT_FALSE(LogDataModule);
}

TEST_F(NotifierStartup, WithoutALogDatabaseCreatesNoneAndLeavesTheConnectionClosed) {
  RunNotifier(GlobalContainer());
  ASSERT_TRUE(LogDataModule);
  EXPECT_FALSE(LogDataModule->LogConnection().Connected());
  EXPECT_FALSE(FileExists(DatabaseFile()));
}

}  // namespace
