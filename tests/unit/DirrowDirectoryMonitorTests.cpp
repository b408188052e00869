#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Dirrow.DirectoryMonitor.h"
#include "Forms.h"
#include "MessagePump.h"
#include "TempFolder.h"
#include "Win32.h"

namespace {

// Long enough for any further callback of the same burst to have come.
constexpr DWORD QuietPeriodMs = 700;

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start >= timeoutMs) return false;
    ::Sleep(5);
  }
  return true;
}

std::wstring MessageOf(std::exception_ptr error) { return error ? ExceptionMessage(error) : L"<none>"; }

class DirectoryMonitor : public testing::Test {
protected:
  // Counts the callbacks; every callback must carry 0.
  ChangeDirectoryNotificationCallback Counting() {
    return [this](int32_t value) {
      if (value != 0) ++FNonZero;
      ++FCount;
    };
  }

  // A monitor on the test folder whose watch is already in place.
  std::unique_ptr<TChangeDirectoryNotifier> Start(ChangeDirectoryNotificationCallback callback) {
    auto monitor = std::make_unique<TChangeDirectoryNotifier>(Folder.Path(), std::move(callback));
    EXPECT_TRUE(WaitUntil([&] { return monitor->IsRunning(); }, 5000));
    return monitor;
  }

  // The number of callbacks once `expected` have come (or 5 s passed) and a quiet period followed.
  int SettledCount(int expected) {
    WaitUntil([&] { return FCount >= expected; }, 5000);
    ::Sleep(QuietPeriodMs);
    EXPECT_EQ(FNonZero, 0);
    return FCount;
  }

  void Write(const std::wstring& name, const std::string& bytes = "id: job\n") { Folder.Write(name, bytes); }

  TTempFolder Folder;
  std::atomic<int> FCount{0};
  std::atomic<int> FNonZero{0};
};

struct TChangeCase {
  const char* Name;
  // job.yaml is there before the watch starts.
  bool JobExists;
  std::function<void(const TTempFolder&)> Change;
};

void WriteJob(const TTempFolder& folder) { folder.Write(L"job.yaml", "id: job\n"); }

const TChangeCase ChangeCases[] = {
    {"CreateYaml", false, WriteJob},
    {"SaveYaml", true, WriteJob},
    {"DeleteYaml", true,
     [](const TTempFolder& folder) { ASSERT_TRUE(::DeleteFileW(folder.File(L"job.yaml").c_str())); }},
    {"RenameYaml", true,
     [](const TTempFolder& folder) {
       ASSERT_TRUE(::MoveFileW(folder.File(L"job.yaml").c_str(), folder.File(L"renamed.yaml").c_str()));
     }},
    {"WriteSettingsFile", true, [](const TTempFolder& folder) { folder.Write(L".settings", "log_enabled: true\n"); }},
};

class DirectoryChange : public DirectoryMonitor, public testing::WithParamInterface<TChangeCase> {};

TEST_P(DirectoryChange, LeadsToExactlyOneCallbackWithZero) {
  if (GetParam().JobExists) WriteJob(Folder);
  auto monitor = Start(Counting());
  GetParam().Change(Folder);
  EXPECT_EQ(SettledCount(1), 1);
}

INSTANTIATE_TEST_SUITE_P(Changes, DirectoryChange, testing::ValuesIn(ChangeCases),
                         [](const testing::TestParamInfo<TChangeCase>& test) { return test.param.Name; });

TEST_F(DirectoryMonitor, ChangesInsideASubdirectoryLeadToNone) {
  std::filesystem::create_directories(Folder.File(L"Protocols"));
  Write(L"Protocols\\log.db3", "first");
  auto monitor = Start(Counting());
  Write(L"Protocols\\log.db3", "second");
  Write(L"Protocols\\Protocol.log", "new");
  ASSERT_TRUE(::DeleteFileW(Folder.File(L"Protocols\\Protocol.log").c_str()));
  EXPECT_EQ(SettledCount(0), 0);
}

// A receiver may read the directory before the monitor has finished with a burst; whatever
// changes after the callback started must therefore lead to a callback of its own, and a whole
// burst of them to exactly one.
TEST_F(DirectoryMonitor, ChangesWhileTheCallbackRunsLeadToExactlyOneMoreCallback) {
  // Shared with the thread, which may outlive the test when it fails.
  auto entered = std::make_shared<TUniqueKernelHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  auto release = std::make_shared<TUniqueKernelHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  auto monitor = Start([count = Counting(), entered, release](int32_t value) {
    count(value);
    ::SetEvent(entered->Get());
    ::WaitForSingleObject(release->Get(), 10000);
  });
  Write(L"first.yaml");
  ASSERT_EQ(::WaitForSingleObject(entered->Get(), 5000), WAIT_OBJECT_0);
  for (int i = 0; i < 5; ++i) Write(L"job.yaml", "revision " + std::to_string(i) + "\n");
  Write(L"other.yaml");
  ASSERT_TRUE(::DeleteFileW(Folder.File(L"other.yaml").c_str()));
  ::SetEvent(release->Get());
  EXPECT_EQ(SettledCount(2), 2);
}

TEST_F(DirectoryMonitor, TheCallbackQueuesOneReloadToTheMainThread) {
  Application().Initialize(L"DirectoryMonitorTests");
  int reloads = 0;
  DWORD reloadThread = 0;
  auto monitor = Start([&](int32_t) {
    Application().Queue([&] {
      ++reloads;
      reloadThread = ::GetCurrentThreadId();
    });
  });
  Write(L"job.yaml");
  EXPECT_TRUE(PumpUntil([&] { return reloads > 0; }, 5000));
  PumpFor(QuietPeriodMs);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(reloadThread, ::GetCurrentThreadId());
}

TEST_F(DirectoryMonitor, RequestCancellingEndsTheLoopPromptlyAndNothingIsReportedAfterwards) {
  auto monitor = Start(Counting());
  const DWORD start = ::GetTickCount();
  monitor->RequestCancelling();
  EXPECT_TRUE(WaitUntil([&] { return !monitor->IsRunning(); }, 5000));
  // Well within the stop timeout that a destruction would give it.
  EXPECT_LT(::GetTickCount() - start, TChangeDirectoryNotifier::StopTimeoutMs);
  EXPECT_TRUE(monitor->WaitFor(1000));
  EXPECT_FALSE(monitor->FatalException()) << MessageOf(monitor->FatalException());
  Write(L"job.yaml");
  EXPECT_EQ(SettledCount(0), 0);
}

TEST_F(DirectoryMonitor, CancellingRightAfterCreationEndsTheThread) {
  TChangeDirectoryNotifier monitor(Folder.Path(), Counting());
  monitor.RequestCancelling();
  EXPECT_TRUE(monitor.WaitFor(2000));
  EXPECT_FALSE(monitor.IsRunning());
}

TEST_F(DirectoryMonitor, DestructionWithoutACancelRequestStillEndsPromptly) {
  auto monitor = Start(Counting());
  const DWORD start = ::GetTickCount();
  monitor.reset();
  // A thread that missed the request would be let go only after the stop timeout.
  EXPECT_LT(::GetTickCount() - start, TChangeDirectoryNotifier::StopTimeoutMs);
}

// Every try to watch again, and a margin for a loaded machine.
constexpr DWORD GiveUpMs =
    TChangeDirectoryNotifier::RewatchPauseMs * (TChangeDirectoryNotifier::MaxRewatches + 1) + 5000;

TEST_F(DirectoryMonitor, AMissingDirectoryIsTriedAFewTimesThenReportedOnce) {
  std::vector<std::wstring> reasons;
  std::mutex lock;
  TChangeDirectoryNotifier monitor(Folder.File(L"missing\\"), Counting(), [&](const std::wstring& reason) {
    const std::lock_guard guard(lock);
    reasons.push_back(reason);
  });
  EXPECT_FALSE(monitor.WaitFor(TChangeDirectoryNotifier::RewatchPauseMs / 2)) << "it is tried again";
  EXPECT_TRUE(monitor.WaitFor(GiveUpMs));
  EXPECT_FALSE(monitor.IsRunning());
  EXPECT_EQ(MessageOf(monitor.FatalException()),
            L"Cannot obtain handle for directory monitoring from FindFirstChangeNotification");
  const std::lock_guard guard(lock);
  EXPECT_EQ(reasons, std::vector<std::wstring>{
                         L"Cannot obtain handle for directory monitoring from FindFirstChangeNotification"});
  std::filesystem::create_directories(Folder.File(L"missing"));
  Write(L"missing\\job.yaml");
  EXPECT_EQ(SettledCount(0), 0);
}

// A watch that could not be set up is set up again: once it is, a change is reported at once
// (whatever changed meanwhile went unseen) and later changes are followed as usual.
TEST_F(DirectoryMonitor, ADirectoryThatComesBackIsWatchedAgain) {
  std::atomic<int> failures{0};
  TChangeDirectoryNotifier monitor(Folder.File(L"later\\"), Counting(), [&](const std::wstring&) { ++failures; });
  ::Sleep(TChangeDirectoryNotifier::RewatchPauseMs / 2);
  std::filesystem::create_directories(Folder.File(L"later"));
  ASSERT_TRUE(WaitUntil([&] { return monitor.IsRunning(); }, GiveUpMs));
  EXPECT_EQ(SettledCount(1), 1);
  Write(L"later\\job.yaml");
  EXPECT_EQ(SettledCount(2), 2);
  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(monitor.FatalException()) << MessageOf(monitor.FatalException());
}

// An editor saving again and again: one callback for the burst, not one per save.
TEST_F(DirectoryMonitor, ABurstOfSavesLeadsToOneCallback) {
  auto monitor = Start(Counting());
  for (int i = 0; i < 8; ++i) {
    Write(L"job.yaml", "revision " + std::to_string(i) + "\n");
    ::Sleep(150);
  }
  EXPECT_EQ(SettledCount(1), 1);
}

TEST_F(DirectoryMonitor, AnErrorOfTheCallbackEndsTheWatchAndIsKeptAndReported) {
  std::atomic<int> reports{0};
  auto monitor = std::make_unique<TChangeDirectoryNotifier>(
      Folder.Path(),
      [count = Counting()](int32_t value) {
        count(value);
        throw Exception(L"callback failed");
      },
      [&reports](const std::wstring& reason) {
        if (reason == L"callback failed") ++reports;
      });
  ASSERT_TRUE(WaitUntil([&] { return monitor->IsRunning(); }, 5000));
  Write(L"job.yaml");
  EXPECT_TRUE(monitor->WaitFor(5000));
  EXPECT_FALSE(monitor->IsRunning());
  EXPECT_EQ(MessageOf(monitor->FatalException()), L"callback failed");
  EXPECT_EQ(reports, 1);
  Write(L"second.yaml");
  EXPECT_EQ(SettledCount(1), 1);
}

TEST_F(DirectoryMonitor, RemovingTheWatchedDirectoryNeitherHangsNorSpinsTheStop) {
  TTempFolder watched;
  auto monitor = std::make_unique<TChangeDirectoryNotifier>(watched.Path(), Counting());
  ASSERT_TRUE(WaitUntil([&] { return monitor->IsRunning(); }, 5000));
  std::error_code ignored;
  std::filesystem::remove_all(watched.Path(), ignored);
  ::Sleep(300);
  monitor->RequestCancelling();
  EXPECT_TRUE(monitor->WaitFor(1000));
}

TEST_F(DirectoryMonitor, AThreadStuckInItsCallbackIsLetGoAfterTheStopTimeout) {
  // Shared with the thread, which outlives the monitor here.
  auto release = std::make_shared<TUniqueKernelHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  auto entered = std::make_shared<std::atomic<bool>>(false);
  auto monitor = Start([release, entered](int32_t) {
    *entered = true;
    ::WaitForSingleObject(release->Get(), 30000);
  });
  Write(L"job.yaml");
  ASSERT_TRUE(WaitUntil([&] { return entered->load(); }, 5000));
  monitor->RequestCancelling();
  EXPECT_FALSE(monitor->WaitFor(300));
  const DWORD start = ::GetTickCount();
  monitor.reset();
  const DWORD took = ::GetTickCount() - start;
  EXPECT_GE(took + 50, TChangeDirectoryNotifier::StopTimeoutMs);
  EXPECT_LT(took, TChangeDirectoryNotifier::StopTimeoutMs + 1000);
  ::SetEvent(release->Get());
}

}  // namespace
