#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kit/Event.h"

using namespace std::chrono_literals;

namespace {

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
