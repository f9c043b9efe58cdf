#include "kit/PollWaker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

CPollWaker::CPollWaker() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CPollWaker::~CPollWaker() {
  if (m_fd >= 0)
    close(m_fd);
}

void CPollWaker::Wake() {
  uint64_t one = 1;
  if (m_fd >= 0 && write(m_fd, &one, sizeof one) < 0) {
    // Already signalled to the limit: the reader wakes anyway.
  }
}

void CPollWaker::Drain() {
  uint64_t value = 0;
  if (m_fd >= 0 && read(m_fd, &value, sizeof value) < 0) {
    // Nothing pending.
  }
}
