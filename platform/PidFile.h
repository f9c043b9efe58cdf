#pragma once
// A daemon's PID file, locked (flock) for as long as the daemon lives, so that
// a stale file from a crashed run never names a live process.
#include <sys/types.h>

#include <string>

namespace vxm {

class CPidFile {
public:
  CPidFile() = default;
  ~CPidFile();
  CPidFile(const CPidFile&) = delete;
  CPidFile& operator=(const CPidFile&) = delete;

  // Locks `path` (0600, made when missing) and writes this process's id. False
  // when another process holds it or the file cannot be made.
  bool Acquire(const std::string& path);
  // Removes the file and releases the lock (also done by the destructor).
  void Release();

  // The id written by the process that holds the lock on `path`; 0 when no one does.
  static pid_t Holder(const std::string& path);

private:
  std::string m_path;
  int m_fd = -1;
};

}  // namespace vxm
