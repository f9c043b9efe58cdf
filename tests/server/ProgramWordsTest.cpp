// The server program's command words, run as the program itself: is64bit,
// the service round trip on a private service record (no systemd), the
// service run without a service host, the console run's logging and a
// console run that cannot start.
#include <dirent.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ProgramTestEnv.h"
#include "core/db/DBConfig.h"
#include "platform/PidFile.h"
#include "platform/ServiceHost.h"
#include "platform/ServiceRecord.h"
#include "platform/Spawn.h"
#include "support/NetNs.h"

namespace {

constexpr auto kWordTime = std::chrono::seconds(60);

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

class ProgramWordsTest : public CProgramTestEnv {
protected:
  static int Word(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {VXM_SERVER_EXE};
    argv.insert(argv.end(), words.begin(), words.end());
    return vxm::RunAndWait(argv, kWordTime);
  }
  static pid_t Running() { return vxm::CPidFile::Holder(CServiceHost::PidFilePath("VexmiraMediaServer")); }
  // The full server runs in these tests: a port of each test's own, as ctest runs them side by side.
  static void UsePort(int port) {
    CDBConfig* config = CDBConfig::GetDB(true, true);
    ASSERT_TRUE(config->IsOpen());
    const std::string sql = "UPDATE Config SET ServerPort=" + std::to_string(port);
    ASSERT_EQ(sqlite3_exec(config->Handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    CDBFuncs::ResetForTest();
  }
  CServiceRecord Record() const { return CServiceRecord(SServiceIdentity(), SServiceTimes()); }
  // Runs the program in the console until its PID file is held, then stops it with SIGTERM.
  int ConsoleRun(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {VXM_SERVER_EXE};
    argv.insert(argv.end(), words.begin(), words.end());
    const pid_t pid = vxm::SpawnDetached(argv, {});
    EXPECT_GT(pid, 0);
    int status = 0;
    for (int i = 0; i < 600 && Running() == 0; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(ProgramWordsTest, Is64BitTouchesNothing) {
  EXPECT_EQ(Word({"is64bit"}), 64);
  EXPECT_EQ(Word({"IS64BIT"}), 64);
  EXPECT_TRUE(Names(DataHome()).empty());
  EXPECT_TRUE(Names(Root() + "config/").empty());
}

TEST_F(ProgramWordsTest, ServiceRunWithoutServiceHostEndsWith7) {
  EXPECT_EQ(Word({}), 7);
  EXPECT_EQ(Word({"expandedlog"}), 7);
}

TEST_F(ProgramWordsTest, WordsOnAServiceThatIsNotInstalled) {
  EXPECT_EQ(Word({"start"}), 2);
  EXPECT_EQ(Word({"stop"}), 0);  // not installed counts as stopped
  EXPECT_EQ(Word({"setrunauto"}), 2);
  EXPECT_EQ(Word({"uninstall"}), 2);
  EXPECT_EQ(Word({"update"}), 0);
}

TEST_F(ProgramWordsTest, ServiceRoundTrip) {
  VXM_REQUIRE_NETNS();
  UsePort(53391);
  ASSERT_EQ(Word({"install"}), 0);
  EXPECT_EQ(Word({"install"}), 3);
  std::string program;
  bool automatic = false;
  ASSERT_TRUE(Record().Read(program, automatic));
  EXPECT_EQ(program, VXM_SERVER_EXE);
  EXPECT_TRUE(automatic);
  EXPECT_EQ(Word({"setrunmanual"}), 0);
  ASSERT_TRUE(Record().Read(program, automatic));
  EXPECT_FALSE(automatic);
  EXPECT_EQ(Word({"SetRunAuto"}), 0);
  ASSERT_TRUE(Record().Read(program, automatic));
  EXPECT_TRUE(automatic);

  ASSERT_EQ(Word({"start"}), 0);
  const pid_t daemon = Running();
  EXPECT_GT(daemon, 0);
  EXPECT_EQ(Word({"start"}), 4);
  EXPECT_EQ(Running(), daemon);
  EXPECT_EQ(Word({"stop"}), 0);
  EXPECT_EQ(Running(), 0);
  EXPECT_FALSE(Exists(CServiceHost::PidFilePath("VexmiraMediaServer")));
  EXPECT_EQ(Word({"stop"}), 0);

  ASSERT_EQ(Word({"start"}), 0);
  EXPECT_EQ(Word({"uninstall"}), 0);  // stops first
  EXPECT_EQ(Running(), 0);
  EXPECT_FALSE(Record().IsInstalled());
}

TEST_F(ProgramWordsTest, ConsoleRunLogsOnlyWhenAsked) {
  VXM_REQUIRE_NETNS();
  UsePort(53395);
  // A new configuration has Logging 0: no log file at all.
  EXPECT_EQ(ConsoleRun({"FOREGROUND"}), 0);
  EXPECT_TRUE(Names(DataFolder() + "Logs/").empty());
  // "expandedlog" logs verbosely: banner, the word and the closing lines.
  EXPECT_EQ(ConsoleRun({"foreground", "ExpandedLog"}), 0);
  std::string log;
  for (const std::string& name : Names(DataFolder() + "Logs/"))
    if (name.rfind("VexmiraMediaServerLog_", 0) == 0) log = vxmtest::ReadFile(DataFolder() + "Logs/" + name);
  EXPECT_NE(log.find("=============== Vexmira Media Server ================"), std::string::npos);
  EXPECT_NE(log.find("Running with command line parameter: foreground"), std::string::npos);
  EXPECT_NE(log.find("======================== End ========================="), std::string::npos);
}

TEST_F(ProgramWordsTest, ConsoleRunThatCannotStartSaysWhyOnStderr) {
  VXM_REQUIRE_NETNS();  // should the check fail, the server would start
  const std::string run = CServiceHost::PidFilePath("VexmiraMediaServer");
  ASSERT_FALSE(run.empty());
  const std::string command = "timeout 30 " + std::string(VXM_SERVER_EXE) + " foreground 2>&1; echo exit=$?";

  vxm::CPidFile holder;
  ASSERT_TRUE(holder.Acquire(run));
  std::string out = vxmtest::CommandOutput(command);
  EXPECT_NE(out.find("The server runs already (pid " + std::to_string(getpid()) + ")"), std::string::npos) << out;
  EXPECT_NE(out.find("exit=4"), std::string::npos) << out;
  holder.Release();

  const std::string folder = run.substr(0, run.rfind('/') + 1);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);  // a runtime folder others can open holds no PID file
  out = vxmtest::CommandOutput(command);
  chmod(folder.c_str(), 0700);
  EXPECT_NE(out.find("No private runtime folder for the PID file"), std::string::npos) << out;
  EXPECT_NE(out.find("exit=4"), std::string::npos) << out;
}

}  // namespace
