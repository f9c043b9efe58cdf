// The task queue's thread: tasks run in post order, also across an idle exit
// after which the next post starts the thread again; a stopped queue takes
// nothing and leaves the task with its caller; Finish runs what was queued.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/TaskQueue.h"

namespace {

using namespace std::chrono_literals;

// Threads of this process named `name`.
int Threads(const std::string& name) {
  int count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    count += std::getline(comm, line) && line == name;
  }
  return count;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  for (const auto start = std::chrono::steady_clock::now(); !done();) {
    if (std::chrono::steady_clock::now() - start > limit) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

TEST(TaskQueue, IdleThreadEndsAndTheNextTaskStartsItAgain) {
  CTaskQueue queue("Idle queue", 16, 100ms);
  std::mutex lock;
  std::vector<int> ran;
  const auto task = [&](int n) {
    return [&, n] {
      std::lock_guard guard(lock);
      ran.push_back(n);
    };
  };
  ASSERT_EQ(queue.Start(), 0);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.Post(task(round * 3 + i), round != 1)) << round;
    EXPECT_TRUE(WaitUntil([&] {
      std::lock_guard guard(lock);
      return ran.size() == static_cast<size_t>(round * 3 + 3);
    })) << round;
    EXPECT_TRUE(WaitUntil([] { return Threads("Idle queue") == 0; })) << round;
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  queue.Stop();
  CTaskQueue::Task refused = task(99);
  EXPECT_FALSE(queue.Post(std::move(refused)));
  ASSERT_TRUE(refused);  // left to the caller
  refused();
  EXPECT_EQ(ran.back(), 99);
}

TEST(TaskQueue, FinishRunsWhatWasQueuedAndThenRefuses) {
  CTaskQueue queue("Finish queue", 16, 50ms);
  int ran = 0;
  ASSERT_EQ(queue.Start(), 0);
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(queue.Post(
        [&] {
          std::this_thread::sleep_for(2ms);
          ++ran;
        },
        false));
  queue.Finish();
  EXPECT_EQ(ran, 5);
  EXPECT_FALSE(queue.Post([&] { ++ran; }));
  EXPECT_EQ(Threads("Finish queue"), 0);
}
