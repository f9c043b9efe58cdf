/*
 * Finds the process that holds a write lock by scanning the kernel's lock table as text.
 * WriteLockHolder turns the path into the table's device and inode key, then takes the first
 * matching line whose range covers the offset. ProgramName can then name that process.
 */
#include "platform/FileLocks.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vxm {

namespace {

// One holder's line: "1: POSIX  ADVISORY  WRITE 3905 fe:00:10953251 120 120"
// (an flock runs to "EOF"); a waiter's line has "->" before its kind.
struct SLockLine {
  std::string kind, mode, access, device, start, end;
  long long pid = 0;
};

bool ParseLine(const std::string& line, SLockLine& lock) {
  std::istringstream in(line);
  std::string id;
  if (!(in >> id >> lock.kind) || lock.kind == "->") return false;
  return static_cast<bool>(in >> lock.mode >> lock.access >> lock.pid >> lock.device >> lock.start >> lock.end);
}

bool Covers(const SLockLine& lock, uint64_t offset) {
  const unsigned long long start = std::strtoull(lock.start.c_str(), nullptr, 10);
  const unsigned long long end = lock.end == "EOF" ? ULLONG_MAX : std::strtoull(lock.end.c_str(), nullptr, 10);
  // Both ends are inclusive: "120 120" covers byte 120 alone.
  return start <= offset && offset <= end;
}

}  // namespace

pid_t WriteLockHolder(const std::string& path, uint64_t offset, const std::string& table) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  char device[64];
  // Must match the table's spelling exactly: hexadecimal major and minor, decimal inode.
  std::snprintf(device, sizeof(device), "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    SLockLine lock;
    // Locks without a single owning process are listed with pid -1 and skipped.
    if (!ParseLine(line, lock) || lock.access != "WRITE" || lock.device != device || lock.pid <= 0) continue;
    if (Covers(lock, offset)) return static_cast<pid_t>(lock.pid);
  }
  return 0;
}

std::string ProgramName(pid_t pid) {
  char target[PATH_MAX];
  // readlink adds no NUL, so the length it returns bounds the string.
  const ssize_t length =
      readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof(target) - 1);
  if (length <= 0) return "";
  const std::string exe(target, static_cast<size_t>(length));
  return exe.substr(exe.rfind('/') + 1);
}

}  // namespace vxm
