/*
 * Ties a PID file to an exclusive flock: Acquire keeps the descriptor open for as long as the lock
 * is wanted, and Holder tests that lock before it believes the id in the file.
 */
#include "platform/PidFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace vxm {

CPidFile::~CPidFile() { Release(); }

bool CPidFile::Acquire(const std::string& path) {
  Release();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  const std::string text = std::to_string(getpid()) + "\n";
  // Truncation waits for the lock, so a failed attempt leaves the holder's id intact.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    close(fd);
    return false;
  }
  m_fd = fd;
  m_path = path;
  return true;
}

void CPidFile::Release() {
  if (m_fd < 0) return;
  unlink(m_path.c_str());  // while still locked, so no new holder loses its file
  close(m_fd);
  m_fd = -1;
  m_path.clear();
}

pid_t CPidFile::Holder(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  pid_t pid = 0;
  if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
    flock(fd, LOCK_UN);  // nobody holds it: a stale file
  } else if (errno == EWOULDBLOCK) {
    // The zeroed buffer is read one byte short, so strtol finds a terminator whatever the file
    // holds.
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n > 0) pid = static_cast<pid_t>(std::strtol(text, nullptr, 10));
  }
  close(fd);
  return pid > 0 ? pid : 0;
}

}  // namespace vxm
