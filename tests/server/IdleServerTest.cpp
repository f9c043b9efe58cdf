// The server program at rest, in the test namespace: once its scan has
// settled, its threads together sleep (each waits on its sockets, an event or
// its next deadline: an announcement, the minute of folder watching), so a
// poll that comes back shows as context switches.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "core/db/DBConfig.h"
#include "server/ServerProcess.h"
#include "server/SoapClient.h"
#include "support/ContextSwitches.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/TestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class IdleServerTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    if (!vxmtest::InTestNamespace()) GTEST_SKIP() << "needs the private test network namespace";
  }
  // Whether a thread of `pid` carries `name` (the pools' closer lives only while a pool is due).
  static bool HasThread(pid_t pid, const std::string& name) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
      if (vxmtest::ReadFile(task.path().string() + "/comm").rfind(name, 0) == 0) return true;
    return false;
  }
  // Waits (at most `limit`) until `pid` switched at most `most` times in each of three seconds in a row.
  static bool Quiet(pid_t pid, long most, std::chrono::seconds limit) {
    int quiet = 0;
    long last = vxmtest::ProcessSwitches(pid);
    for (const auto end = Clock::now() + limit; quiet < 3 && Clock::now() < end;) {
      std::this_thread::sleep_for(1s);
      const long now = vxmtest::ProcessSwitches(pid);
      quiet = now - last <= most && !HasThread(pid, "DB pool closer") ? quiet + 1 : 0;
      last = now;
    }
    return quiet == 3;
  }
};

TEST_F(IdleServerTest, AnIdleServerSleeps) {
  const std::string music = Root() + "music/";
  mkdir(music.c_str(), 0700);
  for (int i = 0; i < 3; ++i) {
    const std::string song = vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(440 + 110 * i) +
                                                      ":duration=1", "-metadata", "title=Tone " + std::to_string(i)},
                                                     music, "tone" + std::to_string(i) + ".mp3");
    if (song.empty()) GTEST_SKIP() << "ffmpeg missing";
  }
  ASSERT_NE(vxmtest::CommandOutput(std::string(VXM_FIRST_RUN_EXE) + " --music '" + music + "' && echo added")
                .find("added"),
            std::string::npos);
  sqlite3_exec(CDBConfig::GetDB(true, true)->Handle(), "UPDATE Config SET ServerPort=54760", nullptr, nullptr, nullptr);
  CDBConfig::CloseDB(true);
  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(Root() + "server.log"));
  std::string udn;
  for (const auto end = Clock::now() + 30s; udn.empty() && Clock::now() < end; std::this_thread::sleep_for(100ms)) {
    const std::string description = vxmtest::CommandOutput(
        std::string("curl -s --max-time 2 --interface ") + vxmtest::kAddrB + " http://" + vxmtest::kAddrA +
        ":54760/DeviceDescription.xml");
    const size_t at = description.find("<UDN>uuid:");
    if (at != std::string::npos) udn = description.substr(at + 10, 36);
  }
  ASSERT_FALSE(udn.empty()) << vxmtest::ReadFile(Root() + "server.log");
  const std::string base = "http://" + std::string(vxmtest::kAddrA) + ":54760/" + udn + "/ContentDirectory/control.xml";
  for (const auto end = Clock::now() + 60s; servertest::ItemUrls(base, Root()).size() < 3 && Clock::now() < end;)
    std::this_thread::sleep_for(250ms);
  ASSERT_EQ(servertest::ItemUrls(base, Root()).size(), 3u);

  // Settled: the scan's threads are gone and its kept connections closed.
  ASSERT_TRUE(Quiet(server.Pid(), 3, 90s));
  const long before = vxmtest::ProcessSwitches(server.Pid());
  std::this_thread::sleep_for(10s);
  // At most one announcement round (each address's thread, the control
  // point hearing them) and one minute pass of folder watching fall in.
  EXPECT_LE(vxmtest::ProcessSwitches(server.Pid()) - before, 8);

  int status = 0;
  EXPECT_GE(server.Stop(status).count(), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
