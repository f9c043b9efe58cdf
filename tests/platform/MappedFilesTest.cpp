#include "platform/MappedFiles.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr size_t kBytes = 4 << 20;

// Pages of [start, start + bytes) resident now.
size_t ResidentPages(const void* start, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  if (mincore(const_cast<void*>(start), bytes, resident.data()) != 0) return 0;
  size_t count = 0;
  for (unsigned char flag : resident) count += flag & 1;
  return count;
}

// The process's memory locked in place (VmLck), in kB.
long LockedKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmLck:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

class MappedFilesTest : public testing::Test {
protected:
  void SetUp() override {
    m_fd = mkstemp(m_path);
    ASSERT_GE(m_fd, 0);
    struct statfs fs {};
    if (fstatfs(m_fd, &fs) == 0 && fs.f_type == TMPFS_MAGIC) GTEST_SKIP() << "memory-backed files stay in memory";
    m_bytes.resize(kBytes);
    for (size_t i = 0; i < kBytes; ++i) m_bytes[i] = static_cast<char>(i * 131 % 251);
    ASSERT_EQ(write(m_fd, m_bytes.data(), kBytes), static_cast<ssize_t>(kBytes));
    fsync(m_fd);  // dirty pages are not reclaimed
  }
  void TearDown() override {
    if (m_fd >= 0) close(m_fd);
    unlink(m_path);
  }
  // Maps the file privately, as libraries are, with every page read.
  char* MapAndRead(int protection) {
    void* start = mmap(nullptr, kBytes, protection, MAP_PRIVATE, m_fd, 0);
    if (start == MAP_FAILED) return nullptr;
    EXPECT_EQ(std::string(static_cast<char*>(start), kBytes), m_bytes);
    return static_cast<char*>(start);
  }
  long long PageOut() { return vxm::PageOutFiles({m_path}); }

  char m_path[32] = "/tmp/vxm-mapped-XXXXXX";
  int m_fd = -1;
  std::string m_bytes;
};

// A mapped file's pages leave memory and read back the same; files not named
// are left alone.
TEST_F(MappedFilesTest, PagesOfTheNamedFilesLeaveMemoryAndReadBackTheSame) {
  const char* mapped = MapAndRead(PROT_READ);
  ASSERT_NE(mapped, nullptr);
  EXPECT_TRUE(vxm::MappedFiles().count(m_path));
  const size_t pages = kBytes / static_cast<size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_GT(ResidentPages(mapped, kBytes), pages / 2);
  EXPECT_EQ(vxm::PageOutFiles({"/no/such/file"}), 0);
  EXPECT_GT(ResidentPages(mapped, kBytes), pages / 2);
  const long long asked = PageOut();
  if (asked < 0) GTEST_SKIP() << "the kernel cannot page out";
  EXPECT_EQ(asked, static_cast<long long>(kBytes));
  EXPECT_LT(ResidentPages(mapped, kBytes), pages / 8);
  EXPECT_EQ(std::string(mapped, kBytes), m_bytes);
  munmap(const_cast<char*>(mapped), kBytes);
}

// A private page the process changed keeps its change.
TEST_F(MappedFilesTest, ChangedPrivatePagesKeepTheirChanges) {
  char* mapped = MapAndRead(PROT_READ | PROT_WRITE);
  ASSERT_NE(mapped, nullptr);
  mapped[0] = 'x';
  mapped[kBytes - 1] = 'y';
  if (PageOut() < 0) GTEST_SKIP() << "the kernel cannot page out";
  EXPECT_EQ(mapped[0], 'x');
  EXPECT_EQ(mapped[kBytes - 1], 'y');
  EXPECT_EQ(std::string(mapped + 1, kBytes - 2), m_bytes.substr(1, kBytes - 2));
  munmap(mapped, kBytes);
}

// A mapping the kernel will not page out (locked in memory) leaves the
// others to go.
TEST_F(MappedFilesTest, ALockedMappingDoesNotHoldTheOthersBack) {
  char other[32] = "/tmp/vxm-locked-XXXXXX";
  const int fd = mkstemp(other);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, m_bytes.data(), 4096), 4096);
  void* locked = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
  ASSERT_NE(locked, MAP_FAILED);
  const bool held = mlock(locked, 4096) == 0 && LockedKb() > 0;  // sanitizers make mlock do nothing
  const char* mapped = MapAndRead(PROT_READ);
  ASSERT_NE(mapped, nullptr);
  const long long asked = vxm::PageOutFiles({m_path, other});
  munmap(locked, 4096);
  close(fd);
  unlink(other);
  if (!held) GTEST_SKIP() << "no memory may be locked here";
  if (asked < 0 && vxm::PageOutFiles({m_path}) < 0) GTEST_SKIP() << "the kernel cannot page out";
  EXPECT_EQ(asked, static_cast<long long>(kBytes));
  EXPECT_LT(ResidentPages(mapped, kBytes), kBytes / static_cast<size_t>(sysconf(_SC_PAGESIZE)) / 8);
  munmap(const_cast<char*>(mapped), kBytes);
}

}  // namespace
