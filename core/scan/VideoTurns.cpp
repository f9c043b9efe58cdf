/*
 * Counts running videos and their pixels under one lock: Take and TryTake add a video once
 * MayStart agrees, and its CTurn takes it off again when destroyed or overwritten, which wakes
 * those waiting in Take.
 */
#include "core/scan/VideoTurns.h"

#include <chrono>
#include <utility>

namespace {

// A stop is looked for this often while a turn is awaited.
constexpr std::chrono::milliseconds kStopLook{50};

}  // namespace

// The source is left empty, so one turn is given back only once.
CVideoTurns::CTurn::CTurn(CTurn&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_pixels(other.m_pixels) {}

CVideoTurns::CTurn& CVideoTurns::CTurn::operator=(CTurn&& other) noexcept {
  if (this != &other) {
    if (m_owner) m_owner->GiveBack(m_pixels);
    m_owner = std::exchange(other.m_owner, nullptr);
    m_pixels = other.m_pixels;
  }
  return *this;
}

CVideoTurns::CTurn::~CTurn() {
  if (m_owner) m_owner->GiveBack(m_pixels);
}

bool CVideoTurns::MayStart(int64_t pixels) const {
  // Nine 1280x720 videos make 9 x 921,600 = 8,294,400 pixels, exactly kPixels, so with m_most at
  // 10 or more a tenth still waits.
  return m_running < kAnySize || (m_running < m_most && m_runningPixels + pixels <= kPixels);
}

CVideoTurns::CTurn CVideoTurns::Take(int64_t pixels, const std::function<bool()>& stopping) {
  const int64_t counted = Counted(pixels);
  std::unique_lock<std::mutex> lock(m_lock);
  while (!MayStart(counted)) {
    if (stopping && stopping()) return {};
    m_ended.wait_for(lock, kStopLook);
  }
  return Started(counted);
}

CVideoTurns::CTurn CVideoTurns::TryTake(int64_t pixels) {
  const int64_t counted = Counted(pixels);
  std::lock_guard<std::mutex> lock(m_lock);
  return MayStart(counted) ? Started(counted) : CTurn();
}

CVideoTurns::CTurn CVideoTurns::Started(int64_t counted) {
  ++m_running;
  m_runningPixels += counted;
  return CTurn(this, counted);
}

void CVideoTurns::GiveBack(int64_t pixels) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    --m_running;
    m_runningPixels -= pixels;
  }
  m_ended.notify_all();
}
