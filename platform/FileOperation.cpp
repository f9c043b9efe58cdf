/*
 * Copies and moves single files, reporting failure as an errno value. A move first tries a rename
 * that refuses an existing target, and falls back to CopyOneFile only across file systems. The
 * copy lets the kernel move the bytes where it can and finishes with plain reads and writes.
 * Progress and cancelling go through the caller's atomics, looked at between chunks.
 */
#include "platform/FileOperation.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// An owned file descriptor.
class CFd {
public:
  explicit CFd(int fd) : m_fd(fd) {}
  ~CFd() {
    if (m_fd >= 0) close(m_fd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_fd; }
  // Closes now; the errno of a failed close, else 0.
  int Close() {
    // Forgotten before the close, so the destructor cannot close the same number again.
    const int fd = m_fd;
    m_fd = -1;
    return fd >= 0 && close(fd) != 0 ? errno : 0;
  }

private:
  int m_fd;
};

constexpr size_t kChunk = 8 << 20;  // between two looks at the cancel flag

bool Cancelled(const vxm::CCopyProgress& progress) { return progress.cancel && progress.cancel->load(); }

void Count(const vxm::CCopyProgress& progress, ssize_t bytes) {
  if (progress.copied) *progress.copied += bytes;
}

// Both stages use the descriptors' own offsets, so the read loop goes on exactly where
// copy_file_range stopped.
int CopyBytes(int in, int out, off_t size, const vxm::CCopyProgress& progress) {
  off_t done = 0;
  while (done < size) {
    if (Cancelled(progress)) return ECANCELED;
    const size_t chunk = static_cast<size_t>(std::min<off_t>(size - done, kChunk));
    const ssize_t n = copy_file_range(in, nullptr, out, nullptr, chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // These errors mean that the kernel cannot copy between this pair of files, not that the copy
    // failed; the loop below takes over.
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
    if (n < 0) return errno;
    if (n == 0) return 0;  // the source got shorter meanwhile
    done += n;
    Count(progress, n);
  }
  std::vector<char> buffer(1 << 20);
  for (size_t since = 0;;) {  // whatever copy_file_range could not do, and anything added meanwhile
    if (since >= kChunk) {
      if (Cancelled(progress)) return ECANCELED;
      since = 0;
    }
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    // write may take only part of the buffer, so the rest is offered again.
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = write(out, buffer.data() + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      written += w;
    }
    since += static_cast<size_t>(n);
    Count(progress, n);
  }
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Any other error, EEXIST and EXDEV among them, is the real answer and goes to the caller.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: the check and the rename are two steps there.
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

namespace vxm {

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

int CopyOneFile(const std::string& from, const std::string& to, const CCopyProgress& progress) {
  if (from.empty() || to.empty()) return ENOENT;
  CFd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) return errno;
  struct stat st {};
  if (fstat(in.Get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  // O_EXCL refuses an existing target, and it also means that the unlink below can only hit a file
  // made here.
  CFd out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
  if (out.Get() < 0) return errno;
  int error = CopyBytes(in.Get(), out.Get(), st.st_size, progress);
  if (error == 0) {
    // Set after the last write, which would otherwise move the modification date again.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out.Get(), times);  // the media keeps its modification date
    // Some file systems report a failed write only on close, so its result decides whether the
    // copy counts.
    error = out.Close();
  }
  if (error != 0) unlink(to.c_str());
  return error;
}

int MoveOneFile(const std::string& from, const std::string& to, const CCopyProgress& progress) {
  if (from.empty() || to.empty()) return ENOENT;
  struct stat st {};
  // lstat looks at a link itself, so a link to a folder is not refused as one.
  if (lstat(from.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  const int error = RenameNoReplace(from, to);
  if (error != EXDEV) return error;
  const int copied = CopyOneFile(from, to, progress);
  if (copied != 0) return copied;
  if (unlink(from.c_str()) != 0) {
    const int removeError = errno;
    unlink(to.c_str());  // the file stays where it was, once
    return removeError;
  }
  return 0;
}

}  // namespace vxm
