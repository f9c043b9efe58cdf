// The transcoding folder trimmed to its size and age limits: oldest outputs
// first, never a foreign file, a linked folder or an output a job names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "core/devices/ThreadTranscodingFolderSize.h"
#include "transcode/TranscodeTestEnv.h"

namespace {

constexpr off_t kMiB = 1024 * 1024;

class HousekeepingTest : public CTranscodeTestEnv {
protected:
  // A sparse file of `size` bytes modified `age` seconds ago.
  std::string Make(const std::string& relative, off_t size, time_t age) {
    const std::string path = m_transcoding + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(ftruncate(fd, size), 0);
    close(fd);
    const timeval times[2] = {{m_now - age, 0}, {m_now - age, 0}};
    utimes(path.c_str(), times);
    return path;
  }
  const time_t m_now = time(nullptr);
};

TEST_F(HousekeepingTest, TrimsToTheSizeLimitOldestFirst) {
  ExecConfig("UPDATE Config SET TranscodingMaxSize=1, TranscodingMaxAge=0");
  const std::string oldest = Make("ts_a/1-41.vxmv", 600 * kMiB, 3000);
  const std::string middle = Make("ts_a/2-41.vxmv", 500 * kMiB, 2000);
  const std::string newest = Make("mp3_b/3-40.vxma", 400 * kMiB, 1000);
  const std::string foreign = Make("ts_a/notes.txt", 900 * kMiB, 9000);
  const std::string busy = Make("ts_a/4-41.vxmv", 100 * kMiB, 8000);
  ExecHelper("INSERT INTO Transcoding (FileID, Origin, Status, TranscodingPath) VALUES(4, 1, 3, '" + busy + "')");
  const std::string outside = Root() + "outside/";
  std::filesystem::create_directories(outside);
  ASSERT_TRUE(vxmtest::WriteFile(outside + "5-41.vxmv", "keep"));
  ASSERT_EQ(symlink(outside.c_str(), (m_transcoding + "linked").c_str()), 0);

  CThreadTranscodingFolderSize housekeeping(true);
  housekeeping.ProcessFolders();
  EXPECT_FALSE(Exists(oldest));
  EXPECT_TRUE(Exists(middle));  // 1000 MiB left is within 1 GiB
  EXPECT_TRUE(Exists(newest));
  EXPECT_TRUE(Exists(foreign));
  EXPECT_TRUE(Exists(busy));
  EXPECT_TRUE(Exists(outside + "5-41.vxmv"));
  EXPECT_TRUE(Logged("Deleting oldest file: " + oldest));
}

TEST_F(HousekeepingTest, DeletesOutputsOlderThanTheAgeLimit) {
  ExecConfig("UPDATE Config SET TranscodingMaxSize=0, TranscodingMaxAge=1");
  const std::string recent = Make("ts_a/1-41.vxmv", 10, (24 + 23) * 3600);
  const std::string old = Make("ts_a/2-41.vxmv", 10, (48 + 1) * 3600);
  CThreadTranscodingFolderSize housekeeping(true);
  housekeeping.SetClock([this] { return m_now; });
  housekeeping.ProcessFolders();
  EXPECT_TRUE(Exists(recent));
  EXPECT_FALSE(Exists(old));
}

// A pass tells whether the folder holds outputs to keep an eye on; without
// any the thread sleeps until a job starts.
TEST_F(HousekeepingTest, APassTellsWhetherThereAreOutputs) {
  CThreadTranscodingFolderSize housekeeping(true);
  EXPECT_FALSE(housekeeping.ProcessFolders());
  Make("ts_a/notes.txt", 10, 0);
  EXPECT_FALSE(housekeeping.ProcessFolders());  // not the transcoder's
  Make("ts_a/1-41.vxmv", 10, 0);
  EXPECT_TRUE(housekeeping.ProcessFolders());
}

}  // namespace
