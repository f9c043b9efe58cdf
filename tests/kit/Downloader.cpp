#include "kit/Downloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kit/LoopbackHttpServer.h"

using vxmtest::CLoopbackHttpServer;

namespace {

std::string Serve(const std::string& path, const std::string& head) {
  if (path == "/ok")
    return CLoopbackHttpServer::Answer(200, "hello world");
  if (path == "/missing")
    return CLoopbackHttpServer::Answer(404, "nope");
  if (path == "/moved")
    return CLoopbackHttpServer::Answer(302, "", "Location: /ok\r\n");
  if (path == "/loop")
    return CLoopbackHttpServer::Answer(302, "", "Location: /loop\r\n");
  if (path == "/big")
    return CLoopbackHttpServer::Answer(200, std::string(5000, 'x'));
  if (path == "/unsized")  // no length: the body ends when the connection closes
    return "HTTP/1.0 200 X\r\n\r\n" + std::string(5000, 'y');
  if (path == "/head") {
    return CLoopbackHttpServer::Answer(200, head);
  }
  return "HANG";
}

double SecondsSince(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

CDownloadLimits ShortLimits() {
  CDownloadLimits limits;
  limits.connect_timeout_ms = 2000;
  limits.deadline_ms = 5000;
  limits.low_speed_seconds = 5;
  return limits;
}

class DownloaderTest : public ::testing::Test {
protected:
  CLoopbackHttpServer m_server{Serve};
};

}  // namespace

TEST_F(DownloaderTest, ReturnsTheBody) {
  ASSERT_GT(m_server.Port(), 0);
  CDownloader task(m_server.Url("/ok"), ShortLimits());
  EXPECT_EQ(task.GetState(), CDownloader::STATE_IDLE);
  EXPECT_EQ(task.Run(), 0);
  EXPECT_EQ(task.GetState(), CDownloader::STATE_FINISHED);
  EXPECT_EQ(task.GetStatusCode(), 200);
  EXPECT_EQ(task.GetBody(), "hello world");
  EXPECT_EQ(task.Run(), -1);  // a task runs once
}

TEST_F(DownloaderTest, RunsOnItsOwnThread) {
  CDownloader task(m_server.Url("/ok"), ShortLimits());
  ASSERT_EQ(task.Start(), 0);
  EXPECT_EQ(task.Start(), -1);
  auto begin = std::chrono::steady_clock::now();
  while (task.GetState() < CDownloader::STATE_FAILED && SecondsSince(begin) < 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(task.GetState(), CDownloader::STATE_FINISHED);
  EXPECT_EQ(task.GetBody(), "hello world");
}

TEST_F(DownloaderTest, FailsCleanlyOnAnErrorStatus) {
  CDownloader task(m_server.Url("/missing"), ShortLimits());
  EXPECT_EQ(task.Run(), -1);
  EXPECT_EQ(task.GetState(), CDownloader::STATE_FAILED);
  EXPECT_EQ(task.GetStatusCode(), 404);
  EXPECT_EQ(task.GetError(), "HTTP status 404");
}

TEST_F(DownloaderTest, FollowsAFewRedirects) {
  CDownloader moved(m_server.Url("/moved"), ShortLimits());
  EXPECT_EQ(moved.Run(), 0);
  EXPECT_EQ(moved.GetBody(), "hello world");

  CDownloadLimits limits = ShortLimits();
  limits.max_redirects = 3;
  CDownloader loop(m_server.Url("/loop"), limits);
  int before = m_server.Requests();
  EXPECT_EQ(loop.Run(), -1);
  EXPECT_EQ(m_server.Requests() - before, 4);
}

TEST_F(DownloaderTest, EnforcesTheSizeCap) {
  CDownloadLimits limits = ShortLimits();
  limits.max_bytes = 1000;
  for (const char* path : {"/big", "/unsized"}) {
    SCOPED_TRACE(path);
    CDownloader task(m_server.Url(path), limits);
    EXPECT_EQ(task.Run(), -1);
    EXPECT_EQ(task.GetState(), CDownloader::STATE_FAILED);
    EXPECT_LE(task.GetBody().size(), 1000u);
  }
  limits.max_bytes = 5000;
  CDownloader exact(m_server.Url("/unsized"), limits);
  EXPECT_EQ(exact.Run(), 0);
  EXPECT_EQ(exact.GetBody().size(), 5000u);
}

TEST_F(DownloaderTest, GivesUpOnASilentServerAtTheDeadline) {
  CDownloadLimits limits = ShortLimits();
  limits.deadline_ms = 1000;
  limits.low_speed_seconds = 60;
  CDownloader task(m_server.Url("/silent"), limits);
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(task.Run(), -1);
  double took = SecondsSince(begin);
  EXPECT_EQ(task.GetState(), CDownloader::STATE_FAILED);
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 5.0);
}

TEST_F(DownloaderTest, GivesUpOnASilentServerWhenTooSlow) {
  CDownloadLimits limits = ShortLimits();
  limits.deadline_ms = 60000;
  limits.low_speed_seconds = 1;
  CDownloader task(m_server.Url("/silent"), limits);
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(task.Run(), -1);
  EXPECT_LT(SecondsSince(begin), 10.0);
}

TEST_F(DownloaderTest, CancelEndsARunningDownload) {
  CDownloadLimits limits = ShortLimits();
  limits.deadline_ms = 60000;
  limits.low_speed_seconds = 60;
  CDownloader task(m_server.Url("/silent"), limits);
  ASSERT_EQ(task.Start(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto begin = std::chrono::steady_clock::now();
  task.Cancel();
  while (task.GetState() < CDownloader::STATE_FAILED && SecondsSince(begin) < 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(task.GetState(), CDownloader::STATE_FAILED);
  EXPECT_LT(SecondsSince(begin), 5.0);
}

TEST_F(DownloaderTest, DestructorStopsARunningDownload) {
  CDownloadLimits limits = ShortLimits();
  limits.deadline_ms = 60000;
  limits.low_speed_seconds = 60;
  auto begin = std::chrono::steady_clock::now();
  {
    CDownloader task(m_server.Url("/silent"), limits);
    ASSERT_EQ(task.Start(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LT(SecondsSince(begin), 5.0);
}

TEST_F(DownloaderTest, SendsHeadersAndTheUserAgent) {
  CDownloader plain(m_server.Url("/head"), ShortLimits());
  ASSERT_EQ(plain.Run(), 0);
  EXPECT_NE(plain.GetBody().find("User-Agent: " + CDownloader::GetDefaultUserAgent() + "\r\n"),
            std::string::npos);

  CDownloader custom(m_server.Url("/head"), ShortLimits());
  custom.SetHeader("Accept", "text/plain");
  custom.SetHeader("Accept", "application/json");
  custom.SetHeader("user-agent", "Tester/1.0");
  ASSERT_EQ(custom.Run(), 0);
  const std::string& head = custom.GetBody();
  EXPECT_NE(head.find("Accept: application/json\r\n"), std::string::npos);
  EXPECT_EQ(head.find("text/plain"), std::string::npos);
  EXPECT_NE(head.find("user-agent: Tester/1.0\r\n"), std::string::npos);
  EXPECT_EQ(head.find(CDownloader::GetDefaultUserAgent()), std::string::npos);

  // A line break would add a field of its own: such a download fails unsent.
  CDownloader broken(m_server.Url("/head"), ShortLimits());
  broken.SetHeader("Referer", "x\r\nX-Injected: 1");
  EXPECT_EQ(broken.Run(), -1);
  EXPECT_EQ(broken.GetState(), CDownloader::STATE_FAILED);
  EXPECT_EQ(broken.GetStatusCode(), 0);
  EXPECT_EQ(broken.GetBody().find("X-Injected"), std::string::npos);
}

TEST(Downloader, RefusesOtherSchemesAndClosedPorts) {
  CDownloadLimits limits = ShortLimits();
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "", "http://127.0.0.1:1/"}) {
    SCOPED_TRACE(url);
    CDownloader task(url, limits);
    EXPECT_EQ(task.Run(), -1);
    EXPECT_EQ(task.GetState(), CDownloader::STATE_FAILED);
    EXPECT_TRUE(task.GetBody().empty());
  }
}
