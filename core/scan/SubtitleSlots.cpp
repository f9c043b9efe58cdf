/*
 * Counts running conversions against the number of cores: constructing a CSlot blocks until a
 * place is free and destroying it wakes one waiter. The thread tally is separate and limits
 * nothing here.
 */
#include "core/scan/SubtitleSlots.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct SSlots {
  std::mutex lock;
  std::condition_variable freed;
  size_t busy = 0;
};

SSlots& Slots() {
  static SSlots slots;
  return slots;
}

std::atomic<int> g_threadsAlive{0};

}  // namespace

size_t CSubtitleSlots::Capacity() {
  const unsigned cores = std::thread::hardware_concurrency();
  // The core count may be reported as 0, which would leave every waiter blocked.
  return cores > 0 ? cores : 1;
}

CSubtitleSlots::CSlot::CSlot() {
  SSlots& slots = Slots();
  std::unique_lock<std::mutex> guard(slots.lock);
  slots.freed.wait(guard, [&] { return slots.busy < Capacity(); });
  ++slots.busy;
}

CSubtitleSlots::CSlot::~CSlot() {
  SSlots& slots = Slots();
  {
    std::lock_guard<std::mutex> guard(slots.lock);
    --slots.busy;
  }
  slots.freed.notify_one();
}

int CSubtitleSlots::ThreadsAlive() { return g_threadsAlive.load(); }
void CSubtitleSlots::ThreadMade() { ++g_threadsAlive; }
void CSubtitleSlots::ThreadGone() { --g_threadsAlive; }
