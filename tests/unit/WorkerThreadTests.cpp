#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "WorkerThread.h"

namespace {

// Far longer than any wait of a test, so that a worker still waiting means it was not woken.
constexpr DWORD NeverMs = 30000;
// What a prompt answer may take on a small machine under load (other programs keeping its cores
// busy); still far below NeverMs.
constexpr DWORD PromptMs = 2000;

std::wstring MessageOf(std::exception_ptr error) { return error ? ExceptionMessage(error) : L"<none>"; }

TEST(WorkerThread, EndsNormallyOnItsOwnThreadWithNothingKept) {
  std::atomic<DWORD> workerThread{0};
  TWorkerThread worker(
      L"test worker", [&](HANDLE) { workerThread = ::GetCurrentThreadId(); }, 2000);
  EXPECT_TRUE(worker.WaitFor(5000));
  EXPECT_FALSE(worker.Running());
  EXPECT_NE(workerThread, 0u);
  EXPECT_NE(workerThread, ::GetCurrentThreadId());
  EXPECT_FALSE(worker.FatalException()) << MessageOf(worker.FatalException());
  EXPECT_TRUE(worker.WaitFor(0)) << "a joined worker stays ended";
}

struct TStopCase {
  const char* Name;
  bool RequestFirst;  // RequestCancel before destruction, or destruction alone
};

class WorkerThreadStop : public testing::TestWithParam<TStopCase> {};

TEST_P(WorkerThreadStop, CancelWakesAWaitingWorkerAtOnce) {
  auto cancelSeen = std::make_shared<std::atomic<bool>>(false);
  // Set just before the worker waits, so that the cancel below meets a worker that waits rather
  // than one that has not got there yet and would see it without being woken.
  auto waiting = std::make_shared<TUniqueKernelHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  auto worker = std::make_unique<TWorkerThread>(
      L"test worker",
      [cancelSeen, waiting](HANDLE cancel) {
        ::SetEvent(waiting->Get());
        *cancelSeen = ::WaitForSingleObject(cancel, NeverMs) == WAIT_OBJECT_0;
      },
      NeverMs);
  ASSERT_EQ(::WaitForSingleObject(waiting->Get(), NeverMs), WAIT_OBJECT_0);
  ASSERT_TRUE(worker->Running());
  const DWORD start = ::GetTickCount();
  if (GetParam().RequestFirst) {
    worker->RequestCancel();
    EXPECT_TRUE(worker->WaitFor(PromptMs));
  }
  worker.reset();
  EXPECT_LT(::GetTickCount() - start, PromptMs);
  EXPECT_TRUE(*cancelSeen);
}

INSTANTIATE_TEST_SUITE_P(Stops, WorkerThreadStop,
                         testing::Values(TStopCase{"RequestCancelThenWaitFor", true},
                                         TStopCase{"DestructionAlone", false}),
                         [](const testing::TestParamInfo<TStopCase>& test) { return test.param.Name; });

TEST(WorkerThread, ACancelRequestedBeforeTheFunctionRunsIsSeenByIt) {
  auto release = std::make_shared<TUniqueKernelHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<bool> cancelSeen{false};
  TWorkerThread worker(
      L"test worker",
      [&, release](HANDLE cancel) {
        ::WaitForSingleObject(release->Get(), NeverMs);
        cancelSeen = CancelRequested(cancel);
      },
      NeverMs);
  worker.RequestCancel();
  ::SetEvent(release->Get());
  EXPECT_TRUE(worker.WaitFor(5000));
  EXPECT_TRUE(cancelSeen);
}

struct TThrowCase {
  const char* Name;
  std::function<void()> Raise;
  const wchar_t* Message;
};

const TThrowCase ThrowCases[] = {
    {"OurException", [] { throw Exception(L"worker failed"); }, L"worker failed"},
    {"WindowsError", [] { throw EOSError(ERROR_ACCESS_DENIED, L"ctx"); }, nullptr},
    {"StandardException", [] { throw std::runtime_error("out of range"); }, L"out of range"},
    {"AnythingElse", [] { throw 42; }, L"Unknown exception"},
};

class WorkerThreadThrow : public testing::TestWithParam<TThrowCase> {};

TEST_P(WorkerThreadThrow, TheExceptionIsKeptAndReadableAfterTheEnd) {
  TWorkerThread worker(
      L"test worker", [raise = GetParam().Raise](HANDLE) { raise(); }, 2000);
  EXPECT_TRUE(worker.WaitFor(5000));
  EXPECT_FALSE(worker.Running());
  const std::exception_ptr error = worker.FatalException();
  ASSERT_TRUE(error);
  if (GetParam().Message)
    EXPECT_EQ(MessageOf(error), GetParam().Message);
  else
    EXPECT_THROW(std::rethrow_exception(error), EOSError);
}

INSTANTIATE_TEST_SUITE_P(Throws, WorkerThreadThrow, testing::ValuesIn(ThrowCases),
                         [](const testing::TestParamInfo<TThrowCase>& test) { return test.param.Name; });

// A worker that ignores the cancel request: the owner must neither hang nor leave the worker
// with anything freed. Everything the worker uses is its own, held through shared pointers.
TEST(WorkerThread, AStuckWorkerIsLetGoAfterTheBoundAndKeepsItsOwnEvents) {
  auto release = std::make_shared<TUniqueKernelHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  auto done = std::make_shared<TUniqueKernelHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  auto cancelSeenAfterRelease = std::make_shared<std::atomic<bool>>(false);
  constexpr DWORD StopBoundMs = 400;
  auto worker = std::make_unique<TWorkerThread>(
      L"test worker",
      [release, done, cancelSeenAfterRelease](HANDLE cancel) {
        ::WaitForSingleObject(release->Get(), NeverMs);
        // The owner is gone by now: the cancel event must still be there, and signalled.
        *cancelSeenAfterRelease = CancelRequested(cancel);
        ::SetEvent(done->Get());
      },
      StopBoundMs);
  worker->RequestCancel();
  DWORD start = ::GetTickCount();
  EXPECT_FALSE(worker->WaitFor(200));
  EXPECT_LT(::GetTickCount() - start, 200 + PromptMs);
  EXPECT_TRUE(worker->Running());
  EXPECT_FALSE(worker->FatalException()) << "nothing is kept while the worker runs";

  start = ::GetTickCount();
  worker.reset();
  const DWORD took = ::GetTickCount() - start;
  EXPECT_GE(took + 50, StopBoundMs);
  EXPECT_LT(took, StopBoundMs + PromptMs);

  ::SetEvent(release->Get());
  ASSERT_EQ(::WaitForSingleObject(done->Get(), 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(*cancelSeenAfterRelease);
}

// The form for a worker that uses its owner's members: destruction returns only after the end.
TEST(WorkerThread, AnUnboundedStopWaitsForTheEndOfASlowWorker) {
  std::atomic<bool> finished{false};
  std::optional<TWorkerThread> worker;
  worker.emplace(
      L"test worker",
      [&](HANDLE cancel) {
        ::WaitForSingleObject(cancel, NeverMs);
        ::Sleep(300);
        finished = true;
      },
      TWorkerThread::UnboundedStop);
  worker.reset();
  EXPECT_TRUE(finished);
}

}  // namespace
