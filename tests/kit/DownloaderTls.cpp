// https downloads check the server's certificate: a self-signed one is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/Downloader.h"
#include "support/TestEnv.h"

extern char** environ;

namespace {

// Runs a program from an argument vector; its output goes to `out_path`.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DownloaderTlsTest : public CTestEnv {
protected:
  void TearDown() override {
    if (m_server > 0) {
      kill(m_server, SIGTERM);
      Wait(m_server);
    }
    CTestEnv::TearDown();
  }
  pid_t m_server = -1;
};

}  // namespace

TEST_F(DownloaderTlsTest, RefusesAnUntrustedCertificate) {
  const std::string key = Root() + "key.pem", cert = Root() + "cert.pem";
  pid_t req = Spawn({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                     "-subj", "/CN=127.0.0.1", "-days", "1"},
                    Root() + "req.txt");
  if (req < 0 || Wait(req) != 0)
    GTEST_SKIP() << "the openssl program is not available";

  const std::string log = Root() + "server.txt";
  m_server = Spawn({"timeout", "30", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
                    cert, "-key", key, "-www", "-naccept", "1"},
                   log);
  ASSERT_GT(m_server, 0);
  int port = 0;
  for (int i = 0; i < 100 && port == 0; ++i) {
    usleep(50000);
    std::string text = vxmtest::ReadFile(log);
    size_t at = text.find("ACCEPT 127.0.0.1:");
    if (at != std::string::npos)
      port = std::atoi(text.c_str() + at + 17);
  }
  ASSERT_GT(port, 0) << vxmtest::ReadFile(log);

  CDownloadLimits limits;
  limits.deadline_ms = 5000;
  CDownloader task("https://127.0.0.1:" + std::to_string(port) + "/", limits);
  EXPECT_EQ(task.Run(), -1);
  EXPECT_EQ(task.GetState(), CDownloader::STATE_FAILED);
  EXPECT_NE(task.GetError().find("certificate"), std::string::npos) << task.GetError();
}
