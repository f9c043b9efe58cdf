/*
 * Lets poll notice a changed wall clock through a timerfd that the kernel cancels when the clock
 * is set.
 */
#include "platform/ClockChangeWatch.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

CClockChangeWatch::CClockChangeWatch() : m_fd(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
  if (m_fd >= 0 && !Arm()) {
    close(m_fd);
    m_fd = -1;
  }
}

CClockChangeWatch::~CClockChangeWatch() {
  if (m_fd >= 0) close(m_fd);
}

// An expiry that never comes: only a change of the clock ends the wait.
bool CClockChangeWatch::Arm() {
  itimerspec never{};
  never.it_value.tv_sec = 7258118400;  // 2200-01-01
  return timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr) == 0;
}

bool CClockChangeWatch::Changed() {
  if (m_fd < 0) return false;
  uint64_t expirations = 0;
  // ECANCELED is how the read reports a clock change; with nothing pending it fails with EAGAIN,
  // which counts as no change.
  const bool cancelled = read(m_fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
  if (cancelled) Arm();
  return cancelled;
}
