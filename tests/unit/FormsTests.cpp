#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Forms.h"
#include "MessagePump.h"
#include "Quorvel.Exceptions.h"

namespace {

class ApplicationTest : public testing::Test {
protected:
  void SetUp() override {
    Application().Initialize(L"test");
    Application().OnException = [this](std::exception_ptr error) { Errors.push_back(ExceptionMessage(error)); };
  }
  void TearDown() override {
    Application().OnException = nullptr;
    Application().Shutdown();
  }
  std::vector<std::wstring> Errors;
};

}  // namespace

TEST_F(ApplicationTest, QueuedWorkFromAnotherThreadRunsOnTheMainThread) {
  const DWORD mainThread = ::GetCurrentThreadId();
  std::atomic<DWORD> ranOn{0};
  std::thread worker([&] { Application().Queue([&] { ranOn = ::GetCurrentThreadId(); }); });
  worker.join();
  EXPECT_EQ(ranOn.load(), 0u) << "queued work must wait for the message loop";
  ASSERT_TRUE(PumpUntil([&] { return ranOn.load() != 0; }, 5000));
  EXPECT_EQ(ranOn.load(), mainThread);
}

TEST_F(ApplicationTest, AnExceptionInQueuedWorkIsReportedAndLaterWorkStillRuns) {
  bool laterRan = false;
  Application().Queue([] { throw Exception(L"broken step"); });
  Application().Queue([&] { laterRan = true; });
  ASSERT_TRUE(PumpUntil([&] { return laterRan; }, 5000));
  EXPECT_EQ(Errors, (std::vector<std::wstring>{L"broken step"}));
}

TEST_F(ApplicationTest, ATerminationRequestedBeforeTheLoopEndsItAtItsFirstTurn) {
  bool codeAfterRequestRan = false;
  Application().Queue([&] {
    Application().Terminate();
    codeAfterRequestRan = true;
  });
  static bool timedOut = false;
  const UINT_PTR watchdog = ::SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) {
    timedOut = true;
    Application().Terminate();
  });
  Application().Run();
  ::KillTimer(nullptr, watchdog);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(codeAfterRequestRan);
  EXPECT_TRUE(Application().Terminated());
  // No WM_QUIT was posted: a message box shown now would not be closed by it.
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(ApplicationTest, WorkQueuedAfterShutdownIsDropped) {
  Application().Shutdown();
  bool ran = false;
  Application().Queue([&] { ran = true; });
  PumpFor(200);
  EXPECT_FALSE(ran);
}

TEST(CallGuarded, StopsEveryKindOfException) {
  std::vector<std::wstring> errors;
  Application().OnException = [&](std::exception_ptr error) { errors.push_back(ExceptionMessage(error)); };
  CallGuarded([] { throw Exception(L"ours"); });
  CallGuarded([] { throw std::runtime_error("std"); });
  CallGuarded([] { throw 42; });
  Application().OnException = nullptr;
  EXPECT_EQ(errors, (std::vector<std::wstring>{L"ours", L"std", L"Unknown exception"}));
}
