// Which videos decode their thumbnail frames at once: any four, more while
// their frames together stay within four full-HD frames, never more than the limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/scan/VideoTurns.h"

namespace {

// Pixels per frame. Four full-HD frames make 8,294,400 pixels, exactly one kUhd frame, while four
// 720p frames and a full-HD one make 5,760,000 and so fit.
constexpr int64_t kClip = 320 * 240, kHd = 1280 * 720, kFullHd = 1920 * 1080, kUhd = 3840LL * 2160;

struct SCase {
  const char* name;
  std::vector<int64_t> running;
  int64_t next;
  bool starts;
};

TEST(VideoTurnsTest, WhoMayStartBesideTheRunning) {
  const SCase cases[] = {
      {"nothing runs: the largest starts", {}, 4096LL * 2304, true},
      {"any size among the first four", {kUhd, kUhd, kUhd}, kUhd, true},
      {"a clip beside four large videos waits", {kUhd, kUhd, kUhd, kUhd}, kClip, false},
      {"a fifth clip starts", {kClip, kClip, kClip, kClip}, kClip, true},
      {"the eighth clip starts", {kClip, kClip, kClip, kClip, kClip, kClip, kClip}, kClip, true},
      {"no ninth", {kClip, kClip, kClip, kClip, kClip, kClip, kClip, kClip}, kClip, false},
      {"four full-HD videos fill the frames", {kFullHd, kFullHd, kFullHd, kFullHd}, kClip, false},
      {"full HD beside four 720p ones fits", {kHd, kHd, kHd, kHd}, kFullHd, true},
      {"an unknown size counts as full HD", {0, 0, 0, 0}, kClip, false},
      {"a clip of unknown size beside four clips", {kClip, kClip, kClip, kClip}, 0, true},
  };
  for (const SCase& c : cases) {
    // With a limit of 8 the ninth clip is refused by count alone: nine clips are only 691,200
    // pixels.
    CVideoTurns turns(8);
    std::vector<CVideoTurns::CTurn> held;
    for (int64_t pixels : c.running) {
      // A turn counts as running for as long as its object lives, so held keeps them all until the
      // case ends.
      held.push_back(turns.Take(pixels, {}));
      ASSERT_TRUE(held.back()) << c.name;
    }
    EXPECT_EQ(static_cast<bool>(turns.TryTake(c.next)), c.starts) << c.name;
  }
}

TEST(VideoTurnsTest, AWaitingVideoStartsWhenOneEndsOrItsThreadStops) {
  CVideoTurns turns(8);
  std::vector<CVideoTurns::CTurn> large;
  // These turns fill the any-size places and exceed the frame budget, so both threads below have
  // to wait.
  for (int i = 0; i < CVideoTurns::kAnySize; ++i) large.push_back(turns.Take(kUhd, {}));
  std::atomic<bool> started{false}, stop{false};
  std::thread waiter([&] {
    const CVideoTurns::CTurn turn = turns.Take(kClip, [] { return false; });
    started = static_cast<bool>(turn);
  });
  // A wait ended by its stop callback returns an empty turn, which tests false.
  std::thread stopped([&] { EXPECT_FALSE(turns.Take(kClip, [&] { return stop.load(); })); });
  // Gives the waiter time to start wrongly before the check that it has not.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(started.load());
  stop = true;
  stopped.join();  // within the 50 ms look for a stop
  // Destroying one turn leaves three running, so the waiting clip may start whatever its size.
  large.pop_back();
  waiter.join();
  EXPECT_TRUE(started.load());
  // Both turns are back: four large ones run again, and no fifth beside them.
  large.push_back(turns.Take(kUhd, {}));
  EXPECT_FALSE(turns.TryTake(kClip));
}

}  // namespace
