/*
 * Serves a file's bytes to an HTTP answer from its own position and decides at each empty read
 * whether more may still come. For kinds 40, 41 and 42 the size is asked anew and an empty read
 * goes to CaughtUp, which looks for a running job; other kinds end there. Read returns a positive
 * count for data, 0 for nothing yet, and kEnd or kError to finish. m_mutex guards size and
 * position across Read, Seek and GetSize.
 */
#include "server/DBGrowingBufferStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/db/DBHelper.h"
#include "kit/LogManager.h"

CDBGrowingBufferStream::CDBGrowingBufferStream(std::string path, int kind, int64_t streamingId)
    : m_kind(kind), m_path(std::move(path)), m_progress(streamingId) {
  m_fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) LOG_VXMM(LOG_SEVERE, "Unable to open file (error %d): %s", errno, m_path.c_str());
  std::lock_guard lock(m_mutex);
  LOG_VXMM(LOG_INFO, "Opened file (%lld bytes): %s", static_cast<long long>(SizeLocked()), m_path.c_str());
}

CDBGrowingBufferStream::~CDBGrowingBufferStream() {
  LOG_VXMM(LOG_INFO, "Closed file: %s", m_path.c_str());
  m_progress.Flush();
  if (m_fd >= 0) close(m_fd);
  CDBHelper::CloseDB(false);
}

int64_t CDBGrowingBufferStream::SizeLocked() {
  if (m_fd < 0) return 0;
  // Other kinds keep the first non-zero size; while it is 0 the file is asked again, so one that
  // was empty at opening is noticed when it fills.
  if (Growing() || m_size == 0) {
    struct stat info {};
    if (fstat(m_fd, &info) == 0) m_size = info.st_size;
  }
  return m_size;
}

int64_t CDBGrowingBufferStream::GetSize() {
  std::lock_guard lock(m_mutex);
  const int64_t size = SizeLocked();
  LOG_VXMM(LOG_INFO, "Got file size: %s, size = %lld", m_path.c_str(), static_cast<long long>(size));
  return size;
}

bool CDBGrowingBufferStream::Seek(long long offset) {
  std::lock_guard lock(m_mutex);
  if (m_fd < 0 || offset < 0) return false;
  LOG_VXMM(LOG_INFO, "Seeking file: %s, offset = %lld", m_path.c_str(), offset);
  m_position = offset;  // beyond the end of a growing file is allowed
  return true;
}

long long CDBGrowingBufferStream::Read(char* buffer, unsigned long size) {
  std::lock_guard lock(m_mutex);
  if (m_fd < 0) return kError;
  const int64_t total = SizeLocked();
  // Only an exact match ends here; a position sought past the end reaches pread, which gives 0
  // bytes and ends below.
  if (total == m_position && m_kind != 13 && m_kind != 16 && !Growing()) {
    LOG_VXMM(LOG_INFO, "Read the whole file: %s", m_path.c_str());
    return kEnd;
  }
  const ssize_t got = pread(m_fd, buffer, size, m_position);
  if (got < 0) {
    LOG_VXMM(LOG_SEVERE, "Failure reading file: %s", m_path.c_str());
    return kError;
  }
  const int64_t before = m_position;
  m_position += got;
  LOG_VXMM(LOG_FINEST, "Reading file: %s, filesize = %lld, curpos = %lld, bytestoread = %lu, bytesread = %lld",
           m_path.c_str(), static_cast<long long>(total), static_cast<long long>(before), size,
           static_cast<long long>(got));
  if (m_progress.Recorded())
    m_progress.Update(before, total);
  else if (m_kind != 13)
    LOG_VXMM(LOG_FINEST, "No streaming status for: %s", m_path.c_str());
  if (got > 0) return got;
  if (Growing()) return CaughtUp();
  LOG_VXMM(LOG_INFO, "Read past EOF: %s", m_path.c_str());
  return kEnd;
}

// Caught up with the writer: wait a little while its job runs, else the
// remainder is read and the answer ends.
long long CDBGrowingBufferStream::CaughtUp() {
  LOG_VXMM(LOG_FINEST, "Still transcoding: %s", m_path.c_str());
  int64_t job = 0;
  if (CDBHelper* helper = CDBHelper::GetDB(true)) job = helper->GetTranscodingIDByPath(m_path);
  CDBHelper::CloseDB(false);
  if (job > 0 && !m_aborted) {
    // Read still holds m_mutex during this wait, so Seek and GetSize block for it; Abort takes no
    // lock and can set its flag meanwhile.
    std::this_thread::sleep_for(m_wait);
    return 0;
  }
  LOG_VXMM(LOG_INFO, "Finished transcoding: %s", m_path.c_str());
  struct stat info {};
  // If the reader stopped at 1000 and the job wrote 500 more bytes before its row went, the size
  // is 1500, so 0 is returned and the next Read picks up the rest.
  if (fstat(m_fd, &info) == 0 && info.st_size > m_position) return 0;  // written before the row went
  LOG_VXMM(LOG_INFO, "Read past EOF: %s", m_path.c_str());
  return kEnd;
}
