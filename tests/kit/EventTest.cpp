#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kit/Event.h"

using namespace std::chrono_literals;

namespace {

long VoluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// A wait of 0 is a look: it never puts the thread to sleep (a thread that
// looks at its event between two steps would otherwise wake up for nothing).
TEST(Event, AWaitOfNoTimeNeverSleeps) {
  for (const bool manual : {false, true}) {
    CEvent event(manual);
    const long before = VoluntarySwitches();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(event.Wait(0ms));
    EXPECT_LE(VoluntarySwitches() - before, 2) << manual;
    event.Set();
    EXPECT_TRUE(event.Wait(0ms));
    EXPECT_EQ(event.Wait(0ms), manual);
  }
}

TEST(Event, AutoResetClearsOnSuccessfulWait) {
  CEvent event;
  EXPECT_FALSE(event.Wait(0ms));
  event.Set();
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.Wait(0ms));
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Wait(0ms));
}

TEST(Event, ManualResetStaysSetUntilReset) {
  CEvent event(true, true);
  EXPECT_TRUE(event.Wait(0ms));
  EXPECT_TRUE(event.Wait());
  event.Reset();
  auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(event.Wait(20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 20ms);
}

// Counts how many of `waiters` threads see one Set within `timeout`.
int WokenBySingleSet(CEvent& event, int waiters, std::chrono::milliseconds timeout) {
  std::atomic<int> woken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < waiters; ++i)
    threads.emplace_back([&] {
      if (event.Wait(timeout)) ++woken;
    });
  std::this_thread::sleep_for(20ms);
  event.Set();
  for (auto& thread : threads) thread.join();
  return woken;
}

TEST(Event, ManualWakesEveryWaiterAutoWakesOne) {
  CEvent manual(true);
  EXPECT_EQ(WokenBySingleSet(manual, 3, 5000ms), 3);
  CEvent automatic(false);
  EXPECT_EQ(WokenBySingleSet(automatic, 3, 200ms), 1);
}

}  // namespace
