#include "kit/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

bool CLogFile::Open() {
  int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  FILE* file = fdopen(fd, "a");
  if (!file) {
    close(fd);
    return false;
  }
  m_file.reset(file);
  return true;
}

void CLogFile::Write(const std::string& line, bool flush) {
  if (!m_file) {
    // One attempt only: a folder that cannot be written stays unwritable for this run.
    if (m_failed) return;
    if (!Open()) {
      m_failed = true;
      return;
    }
  }
  fwrite(line.data(), 1, line.size(), m_file.get());
  fputc('\n', m_file.get());
  if (flush) fflush(m_file.get());
}
