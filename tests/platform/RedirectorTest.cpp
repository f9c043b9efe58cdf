#include "platform/Redirector.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

class CCollector : public CRedirector {
public:
  ~CCollector() override { Close(); }

  // Waits up to `limit` for the end text; all output so far.
  std::string WaitEnd(std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait_for(guard, limit, [&] { return m_all.find(kEndMarker) != std::string::npos; });
    return m_all;
  }
  std::vector<std::string> Chunks() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_chunks;
  }
  std::string Errors() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errors;
  }
  bool m_closeInHandler = false;

protected:
  void OnOutput(const std::string& text) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_chunks.push_back(text);
      m_all += text;
    }
    m_changed.notify_all();
    if (m_closeInHandler)
      Close();
  }
  void OnError(const std::string& text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_errors += text;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_chunks;
  std::string m_all;
  std::string m_errors;
};

bool IsReaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// Gone, or a zombie waiting for a reaper that is not us.
bool IsGone(pid_t pid) {
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!stat)
    return true;
  char state = '?';
  const int read = std::fscanf(stat, "%*d (%*[^)]) %c", &state);
  std::fclose(stat);
  return read == 1 && state == 'Z';
}

void Ignore(int) {}

TEST(Redirector, MissingProgramReportsFileNotFound) {
  CCollector redirector;
  EXPECT_FALSE(redirector.Open({"/nonexistent/ffmpeg", "-version"}));
  EXPECT_EQ(redirector.Errors(), "Redirect console error: 2\r\n");
  EXPECT_TRUE(redirector.Chunks().empty());
}

TEST(Redirector, SilentChildSendsOnlyTheEndText) {
  CCollector redirector;
  ASSERT_TRUE(redirector.Open({"/bin/true"}));
  const std::string output = redirector.WaitEnd();
  EXPECT_EQ(output, "\r\n>=<VexmiraMedia>=<: Child process ended with code: 109\r\n");
  // The pipe ends as the child closes its files, a moment before it can be reaped.
  for (int i = 0; i < 1000 && !redirector.ChildEnded(); ++i) std::this_thread::sleep_for(10ms);
  redirector.Close();
  const pid_t pid = redirector.ChildPid();
  EXPECT_TRUE(redirector.ChildEnded());
  EXPECT_EQ(redirector.ExitCode(), 0);
  EXPECT_TRUE(IsReaped(pid));
}

TEST(Redirector, MergesErrorsAndSplitsLargeOutputInOrder) {
  CCollector redirector;
  ASSERT_TRUE(redirector.Open({"/bin/sh", "-c", "echo err >&2; head -c 30000 /dev/zero | tr '\\0' a"}));
  const std::string output = redirector.WaitEnd();
  const std::string body = output.substr(0, output.find("\r\n>=<"));
  EXPECT_EQ(body, "err\n" + std::string(30000, 'a'));
  size_t chunks = 0;
  for (const std::string& chunk : redirector.Chunks()) {
    EXPECT_LE(chunk.size(), 10239u);
    ++chunks;
  }
  EXPECT_GE(chunks, 4u);  // 30004 bytes need at least three chunks, then the end text
}

TEST(Redirector, SuspendResumeAndTerminate) {
  CCollector redirector;
  EXPECT_EQ(redirector.Suspend(), -1);  // no child yet
  ASSERT_TRUE(redirector.Open({"/bin/sleep", "30"}));
  EXPECT_EQ(redirector.Resume(), -1);
  EXPECT_EQ(redirector.Suspend(), 0);
  EXPECT_EQ(redirector.Suspend(), -1);
  EXPECT_EQ(redirector.Resume(), 1);
  EXPECT_EQ(redirector.Suspend(), 0);  // a stopped child still ends on Terminate
  const pid_t pid = redirector.ChildPid();
  const auto start = std::chrono::steady_clock::now();
  redirector.Terminate();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(redirector.ExitCode(), 128 + SIGTERM);
  EXPECT_TRUE(IsReaped(pid));
  redirector.Close();
  redirector.Close();
}

TEST(Redirector, TerminateEndsWhatTheChildStarted) {
  CCollector redirector;
  // The child starts a long sleep of its own and ignores SIGTERM.
  ASSERT_TRUE(redirector.Open({"/bin/sh", "-c", "trap '' TERM; sleep 300 & echo $!; wait"}));
  pid_t grandchild = 0;
  for (int i = 0; i < 500 && grandchild <= 0; ++i) {
    std::this_thread::sleep_for(10ms);
    for (const std::string& chunk : redirector.Chunks()) grandchild = std::atoi(chunk.c_str());
  }
  ASSERT_GT(grandchild, 0);
  const pid_t pid = redirector.ChildPid();
  redirector.Terminate(200);
  EXPECT_TRUE(IsReaped(pid));
  for (int i = 0; i < 100 && !IsGone(grandchild); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(IsGone(grandchild));
}

// A signal that interrupts the blocking wait after SIGKILL must not leave a zombie.
TEST(Redirector, InterruptedWaitStillReapsTheChild) {
  struct sigaction action{}, old{};
  action.sa_handler = Ignore;  // no SA_RESTART: waitpid fails with EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  const pthread_t self = pthread_self();
  std::atomic<bool> done{false};
  std::thread storm([&] {
    while (!done) {
      pthread_kill(self, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  int zombies = 0;
  for (int run = 0; run < 50; ++run) {
    CCollector redirector;
    if (!redirector.Open({"/bin/sh", "-c", "trap '' TERM; while :; do :; done"}))
      continue;  // an interrupted fork or pipe: try the next run
    const pid_t pid = redirector.ChildPid();
    redirector.Terminate(0);
    zombies += IsReaped(pid) ? 0 : 1;
    waitpid(pid, nullptr, WNOHANG);
  }
  done = true;
  storm.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(zombies, 0);
}

TEST(Redirector, CloseLeavesTheChildAndTheDestructorEndsIt) {
  pid_t pid = 0;
  {
    CCollector redirector;
    ASSERT_TRUE(redirector.Open({"/bin/sleep", "30"}));
    pid = redirector.ChildPid();
    redirector.Close();
    EXPECT_FALSE(redirector.ChildEnded());
    EXPECT_EQ(kill(pid, 0), 0);
  }
  EXPECT_TRUE(IsReaped(pid));
}

TEST(Redirector, CloseFromTheReaderDoesNotWaitForItself) {
  CCollector redirector;
  redirector.m_closeInHandler = true;
  ASSERT_TRUE(redirector.Open({"/bin/echo", "hello"}));
  for (int i = 0; i < 200 && redirector.Chunks().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(redirector.Chunks().empty());
  EXPECT_EQ(redirector.Chunks()[0], "hello\n");
  std::this_thread::sleep_for(50ms);  // the detached reader leaves
}

TEST(Redirector, JoinsArgumentsForLogs) {
  EXPECT_EQ(CRedirector::JoinCommandLine({"/usr/bin/ffmpeg", "-i", "file:a \"b\" -y.mkv", ""}),
            "/usr/bin/ffmpeg -i \"file:a \\\"b\\\" -y.mkv\" \"\"");
}

}  // namespace
