#include "platform/TempFolder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "common/PathUtils.h"
#include "support/TestEnv.h"

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

using TempFolder = CTestEnv;

TEST_F(TempFolder, OnePrivateFolderRemadeWhenGone) {
  const std::string folder = vxm::ProcessTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(vxm::FolderOf(folder), Root() + "tmp/");
  EXPECT_TRUE(vxm::FileName(folder).starts_with("vxm-"));
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(ModeOf(folder), S_IFDIR | 0700);
  EXPECT_EQ(vxm::ProcessTempFolder(), folder);
  vxmtest::RemoveTree(folder);
  const std::string again = vxm::ProcessTempFolder();
  EXPECT_NE(again, "");
  EXPECT_EQ(ModeOf(again), S_IFDIR | 0700);
}

TEST_F(TempFolder, FilesAreNewAndPrivate) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string path = vxm::MakeTempFile("part-", ".ts");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(seen.insert(path).second) << path;
    EXPECT_EQ(vxm::FolderOf(path), vxm::ProcessTempFolder());
    EXPECT_TRUE(vxm::FileName(path).starts_with("part-"));
    EXPECT_EQ(vxm::Extension(path), "ts");
    struct stat st{};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
  }
  EXPECT_EQ(vxm::MakeTempFile("../x", ""), "");
  EXPECT_EQ(vxm::MakeTempFile("x", "/y"), "");
}

// A child process gets its own folder and removes it, with its files, at exit;
// the parent's folder stays.
TEST_F(TempFolder, RemovedAtExit) {
  const std::string mine = vxm::ProcessTempFolder();
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    const std::string file = vxm::MakeTempFile("f", "");
    const std::string report = vxm::ProcessTempFolder() + "\n" + file;
    const bool sent = write(pipe_fds[1], report.data(), report.size()) ==
                      static_cast<ssize_t>(report.size());
    close(pipe_fds[1]);
    std::exit(sent && !file.empty() ? 0 : 1);
  }
  close(pipe_fds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string theirs = report.substr(0, report.find('\n'));
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(vxm::FolderOf(theirs), Root() + "tmp/");
  EXPECT_EQ(ModeOf(theirs), 0u);
  EXPECT_EQ(ModeOf(mine), S_IFDIR | 0700);
}

}  // namespace
