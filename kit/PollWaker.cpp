#include "kit/PollWaker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>

CPollWaker::CPollWaker(bool open) {
  if (open) Open();
}

CPollWaker::~CPollWaker() {
  if (const int fd = Fd(); fd >= 0)
    close(fd);
}

void CPollWaker::Open() {
  if (Fd() < 0) m_fd.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), std::memory_order_release);
}

void CPollWaker::Wake() {
  uint64_t one = 1;
  if (const int fd = Fd(); fd >= 0 && write(fd, &one, sizeof one) < 0) {
    // Already signalled to the limit: the reader wakes anyway.
  }
}

void CPollWaker::Drain() {
  uint64_t value = 0;
  if (const int fd = Fd(); fd >= 0 && read(fd, &value, sizeof value) < 0) {
    // Nothing pending.
  }
}

int CPollWaker::TimeoutUntil(std::chrono::steady_clock::time_point due) {
  using Clock = std::chrono::steady_clock;
  if (due == Clock::time_point::max())
    return -1;
  const long long left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}
