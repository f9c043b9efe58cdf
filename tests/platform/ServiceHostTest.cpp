// The service host's pieces that need no running service: the systemd unit's
// text (program paths quoted for ExecStart), the PID file's lock, and the
// choice of a record where no user systemd runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/PidFile.h"
#include "platform/ServiceHost.h"
#include "platform/ServiceState.h"
#include "platform/SystemdUserUnit.h"
#include "support/TestEnv.h"

namespace {

class ServiceHostTest : public CTestEnv {};

TEST_F(ServiceHostTest, UnitQuotesTheProgramPath) {
  const CSystemdUserUnit unit{SServiceIdentity(), SServiceTimes()};
  struct SCase {
    const char* program;
    const char* execStart;
  };
  const SCase cases[] = {
      {"/usr/bin/VexmiraMediaServer", "ExecStart=\"/usr/bin/VexmiraMediaServer\"\n"},
      {"/opt/my media/100%/$x/\"q\"\\b", "ExecStart=\"/opt/my media/100%%/$$x/\\\"q\\\"\\\\b\"\n"},
  };
  for (const SCase& c : cases) {
    const std::string text = unit.UnitText(c.program);
    EXPECT_NE(text.find(c.execStart), std::string::npos) << text;
    EXPECT_NE(text.find("Type=notify\n"), std::string::npos);
    EXPECT_NE(text.find("TimeoutStopSec=30\n"), std::string::npos);
    EXPECT_NE(text.find("WantedBy=default.target\n"), std::string::npos);
  }
  EXPECT_EQ(unit.UnitText("relative/VexmiraMediaServer"), "");
  EXPECT_EQ(unit.UnitText("/x\nExecStartPre=/bin/evil"), "");
}

TEST_F(ServiceHostTest, PidFileNamesOnlyALiveHolder) {
  const std::string path = CServiceHost::PidFilePath("VexmiraMediaServer");
  ASSERT_EQ(path, Root() + "run/VexmiraMediaServer.pid");
  EXPECT_EQ(vxm::CPidFile::Holder(path), 0);
  ASSERT_TRUE(vxmtest::WriteFile(path, "1\n"));  // stale: nobody holds the lock
  EXPECT_EQ(vxm::CPidFile::Holder(path), 0);
  {
    vxm::CPidFile file;
    ASSERT_TRUE(file.Acquire(path));
    EXPECT_EQ(vxm::CPidFile::Holder(path), getpid());
    vxm::CPidFile second;
    EXPECT_FALSE(second.Acquire(path));
  }
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

TEST_F(ServiceHostTest, WithoutUserSystemdARecordIsKept) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", (Root() + "config").c_str(), 1);
  auto host = CServiceHost::Create();
  EXPECT_STREQ(host->Kind(), "record");
  EXPECT_FALSE(host->IsInstalled());
  EXPECT_EQ(host->Start(), ENOENT);
  EXPECT_EQ(host->Stop(), 0);
  EXPECT_EQ(host->Install("/usr/bin/VexmiraMediaServer"), 0);
  EXPECT_EQ(host->Install("/usr/bin/VexmiraMediaServer"), EEXIST);
  EXPECT_EQ(host->SetAutomatic(false), 0);
  EXPECT_EQ(host->Uninstall(), 0);
  // A service that ends before it reports itself ready: its exit status is kept.
  const std::string failing = Root() + "fails.sh";
  ASSERT_TRUE(vxmtest::WriteFile(failing, "#!/bin/sh\nexit 5\n"));
  ASSERT_EQ(chmod(failing.c_str(), 0755), 0);
  EXPECT_EQ(host->Install(failing), 0);
  EXPECT_EQ(host->Start(), ECHILD);
  EXPECT_EQ(host->LastExitCode(), 5);
  EXPECT_EQ(host->Uninstall(), 0);
  EXPECT_EQ(host->Uninstall(), ENOENT);
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// What the service starts, as the manager reads it before a start: the
// unit's ExecStart read back whatever its quoting, else the record's program.
TEST_F(ServiceHostTest, TheStateNamesTheProgramTheServiceStarts) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", (Root() + "config").c_str(), 1);
  EXPECT_EQ(QueryServiceState().program, "");
  const CSystemdUserUnit unit{SServiceIdentity(), SServiceTimes()};
  for (const char* program : {"/usr/bin/VexmiraMediaServer", "/opt/my media/100%/$x/\"q\"\\b"}) {
    std::filesystem::create_directories(Root() + "config/systemd/user/");
    ASSERT_TRUE(vxmtest::WriteFile(unit.UnitPath(), unit.UnitText(program)));
    EXPECT_EQ(QueryServiceState().program, program);
  }
  ASSERT_EQ(unlink(unit.UnitPath().c_str()), 0);
  auto record = CServiceHost::Create();
  ASSERT_STREQ(record->Kind(), "record");
  ASSERT_EQ(record->Install("/srv/build/bin/VexmiraMediaServer"), 0);
  EXPECT_EQ(QueryServiceState().program, "/srv/build/bin/VexmiraMediaServer");
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
