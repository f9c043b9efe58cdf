#include "kit/PollWaker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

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
