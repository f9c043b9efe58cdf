#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kit/LogManager.h"
#include "kit/Thread.h"

using namespace std::chrono_literals;

namespace {

// Wakes once a minute unless signalled; counts its wakes. Its destructor joins
// before its members go.
class CPeriodicWorker : public CThread {
public:
  ~CPeriodicWorker() override { StopAndJoin(); }
  void Wake() { Signal(); }
  std::atomic<int> wakes{0};
  CEvent waiting{true};

protected:
  void Run() override {
    while (!IsQuitting()) {
      waiting.Set();
      if (WaitForWork(60s)) ++wakes;
    }
  }
};

class CSelfDeleting : public CThread {
public:
  explicit CSelfDeleting(CEvent& deleted) : CThread(true), m_deleted(deleted) {}
  ~CSelfDeleting() override { m_deleted.Set(); }

protected:
  void Run() override {}

private:
  CEvent& m_deleted;
};

// Records its tid and, once signalled, its own nice value.
class CPriorityProbe : public CThread {
public:
  ~CPriorityProbe() override { StopAndJoin(); }
  void Go() { Signal(); }
  std::atomic<long> tid{0};
  std::atomic<int> nice_at_start{-100};
  std::atomic<int> nice_after{-100};

protected:
  void Run() override {
    long own = syscall(SYS_gettid);
    nice_at_start = getpriority(PRIO_PROCESS, static_cast<id_t>(own));
    tid = own;
    WaitForWork(10s);
    nice_after = getpriority(PRIO_PROCESS, static_cast<id_t>(own));
  }
};

// Looks at its work on a period while `busy`, else sleeps until woken; counts
// its looks.
class CTurnWorker : public CThread {
public:
  ~CTurnWorker() override { StopAndJoin(); }
  std::atomic<bool> busy{false};
  std::atomic<int> looks{0};
  CEvent looked{false};

protected:
  void Run() override {
    for (bool working = true; !IsQuitting();) {
      WaitForTurn(working, 300ms);
      if (IsQuitting()) break;
      working = busy;
      ++looks;
      looked.Set();
    }
  }
};

long long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

TEST(Thread, StopWakesALongPeriodAtOnce) {
  auto capture = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(capture);
  ASSERT_TRUE(CLogManager::Instance().Configure("plist:neptune.level=FINER;.handlers=;"));

  CPeriodicWorker worker;
  worker.SetName("periodic worker");
  ASSERT_EQ(worker.Start(), 0);
  EXPECT_LT(worker.Start(), 0);  // started already
  ASSERT_TRUE(worker.waiting.Wait(5s));
  EXPECT_TRUE(worker.IsRunning());
  EXPECT_EQ(worker.Wait(20), -1);

  auto before = std::chrono::steady_clock::now();
  worker.Stop();
  EXPECT_EQ(worker.Wait(), 0);
  EXPECT_LT(ElapsedMs(before), 100);
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_TRUE(capture->Contains("Starting thread: periodic worker", LOG_FINER));

  CLogManager::Instance().RemoveHandler(capture);
  CLogManager::Instance().Reset();
}

TEST(Thread, SignalWakesWithoutQuittingAndDeleteJoins) {
  auto worker = std::make_unique<CPeriodicWorker>();
  ASSERT_EQ(worker->Start(), 0);
  ASSERT_TRUE(worker->waiting.Wait(5s));
  worker->waiting.Reset();
  worker->Wake();
  ASSERT_TRUE(worker->waiting.Wait(5s));
  EXPECT_EQ(worker->wakes.load(), 1);
  EXPECT_FALSE(worker->IsQuitting());

  auto before = std::chrono::steady_clock::now();
  worker.reset();  // stops and joins in the subclass's destructor
  EXPECT_LT(ElapsedMs(before), 100);
}

TEST(Thread, StartsAgainAfterStop) {
  CPeriodicWorker worker;
  for (int round = 0; round < 2; ++round) {
    worker.waiting.Reset();
    ASSERT_EQ(worker.Start(), 0) << round;
    EXPECT_TRUE(worker.waiting.Wait(5s)) << round;
    EXPECT_FALSE(worker.IsQuitting()) << round;
    worker.Stop();
    EXPECT_EQ(worker.Wait(), 0);
  }
}

TEST(Thread, DetachedThreadDeletesItself) {
  CEvent deleted(true);
  auto* thread = new CSelfDeleting(deleted);
  ASSERT_EQ(thread->Start(), 0);
  EXPECT_TRUE(deleted.Wait(5s));
}

TEST(Thread, SetPriorityBeforeAndAfterStart) {
  int base = getpriority(PRIO_PROCESS, 0);
  if (base >= 18) GTEST_SKIP() << "process runs at nice " << base;
  CPriorityProbe probe;
  EXPECT_EQ(probe.SetPriority(base + 1), 0);
  ASSERT_EQ(probe.Start(), 0);
  for (int i = 0; i < 500 && probe.tid == 0; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_NE(probe.tid.load(), 0);
  EXPECT_EQ(probe.nice_at_start.load(), base + 1);
  EXPECT_EQ(probe.SetPriority(base + 2), 0);
  probe.Go();
  ASSERT_EQ(probe.Wait(5000), 0);
  EXPECT_EQ(probe.nice_after.load(), base + 2);
}

}  // namespace

// Without work the thread sleeps until something is queued for it; with work
// it keeps its period, whatever is queued meanwhile.
TEST(Thread, TurnsSleepUntilWokenAndKeepThePeriodWhileBusy) {
  CTurnWorker worker;
  ASSERT_EQ(worker.Start(), 0);
  ASSERT_TRUE(worker.looked.Wait(5s));  // the first look, one period after the start: no work
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(worker.looks.load(), 1);  // asleep, not looking every period

  worker.busy = true;
  auto woken = std::chrono::steady_clock::now();
  worker.WakeIfIdle();
  ASSERT_TRUE(worker.looked.Wait(5s));
  EXPECT_LT(ElapsedMs(woken), 200);
  // Busy: a look every period; wakes change nothing.
  woken = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    worker.WakeIfIdle();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(worker.looked.Wait(5s));
  EXPECT_GE(ElapsedMs(woken), 250);

  // Work ends: after one more look it sleeps again, until woken.
  worker.busy = false;
  ASSERT_TRUE(worker.looked.Wait(5s));
  const int looks = worker.looks.load();
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(worker.looks.load(), looks);
  worker.WakeIfIdle();
  ASSERT_TRUE(worker.looked.Wait(5s));
  EXPECT_EQ(worker.looks.load(), looks + 1);
}
