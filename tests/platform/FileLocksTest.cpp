// Who holds a write lock on a file, read from the kernel's lock table: the
// holder's lines of a table, and a lock another process really holds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/FileLocks.h"
#include "support/TestEnv.h"

namespace {

class FileLocksTest : public CTestEnv {};

TEST_F(FileLocksTest, TheHolderIsTheWriteLockCoveringTheByte) {
  const std::string file = Root() + "db-shm";
  ASSERT_TRUE(vxmtest::WriteFile(file, "x"));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  char self[64], other[64];
  std::snprintf(self, sizeof(self), "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::snprintf(other, sizeof(other), "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino + 1));
  const std::string me = self, elsewhere = other;
  struct SCase {
    const char* name;
    std::string line;
    pid_t holder;
  };
  const SCase cases[] = {
      {"a record lock on the byte", "1: POSIX  ADVISORY  WRITE 4711 " + me + " 120 120", 4711},
      {"a range over it", "1: POSIX  ADVISORY  WRITE 4711 " + me + " 100 200", 4711},
      {"an flock of the whole file", "1: FLOCK  ADVISORY  WRITE 4711 " + me + " 0 EOF", 4711},
      {"a read lock", "1: POSIX  ADVISORY  READ 4711 " + me + " 120 120", 0},
      {"another byte", "1: POSIX  ADVISORY  WRITE 4711 " + me + " 121 128", 0},
      {"another file", "1: POSIX  ADVISORY  WRITE 4711 " + elsewhere + " 120 120", 0},
      {"a waiter", "1: -> POSIX  ADVISORY  WRITE 4711 " + me + " 120 120", 0},
      {"an open file's lock (no process)", "1: OFDLCK ADVISORY  WRITE -1 " + me + " 120 120", 0},
      {"a line cut short", "1: POSIX  ADVISORY  WRITE 4711", 0},
  };
  for (const SCase& c : cases) {
    const std::string table = Root() + "locks";
    ASSERT_TRUE(vxmtest::WriteFile(table, "7: FLOCK  ADVISORY  WRITE 99 00:00:1 0 EOF\n" + c.line + "\n"));
    EXPECT_EQ(vxm::WriteLockHolder(file, 120, table), c.holder) << c.name;
  }
  EXPECT_EQ(vxm::WriteLockHolder(Root() + "missing", 120), 0);
}

TEST_F(FileLocksTest, ALockAnotherProcessHoldsNamesThatProcess) {
  const std::string file = Root() + "held-shm";
  ASSERT_TRUE(vxmtest::WriteFile(file, std::string(200, 'x')));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(file.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 120;
    lock.l_len = 1;
    const char byte = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  EXPECT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_EQ(byte, 'y');
  EXPECT_EQ(vxm::WriteLockHolder(file, 120), child);
  EXPECT_EQ(vxm::WriteLockHolder(file, 121), 0);
  EXPECT_EQ(vxm::ProgramName(child), vxm::ProgramName(getpid()));
  EXPECT_EQ(vxm::ProgramName(getpid()), "test_platform");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(vxm::WriteLockHolder(file, 120), 0);
}

}  // namespace
