#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/db/DBFuncs.h"
#include "kit/Downloader.h"
#include "kit/LogManager.h"
#include "kit/LoopbackHttpServer.h"

using vxmtest::CLoopbackHttpServer;

namespace {

class DBFuncsDownloadTest : public ::testing::Test {
protected:
  void SetUp() override {
    CLogManager::Instance().AddHandler(m_capture);
    m_level = CLogManager::VXMM().Level();
    CLogManager::VXMM().SetLevel(LOG_INFO);
  }
  void TearDown() override {
    CLogManager::VXMM().SetLevel(m_level);
    CLogManager::Instance().RemoveHandler(m_capture);
  }

  int m_level = LOG_WARNING;

  std::shared_ptr<CLogCaptureHandler> m_capture = std::make_shared<CLogCaptureHandler>();
  CLoopbackHttpServer m_server{[](const std::string& path, const std::string&) {
    if (path == "/cover.jpg")
      return CLoopbackHttpServer::Answer(200, std::string(1234, 'j'));
    if (path == "/missing")
      return CLoopbackHttpServer::Answer(404, "");
    return std::string("HANG");
  }};
};

}  // namespace

TEST_F(DBFuncsDownloadTest, SuccessGivesTheByteCount) {
  CDownloader task(m_server.Url("/cover.jpg"));
  ASSERT_EQ(task.Start(), 0);
  int bytes = 0;
  CDBFuncs::DoDownload(&task, bytes);
  EXPECT_EQ(bytes, 1234);
  EXPECT_EQ(task.GetBody(), std::string(1234, 'j'));
  EXPECT_TRUE(m_capture->Contains("Successfully downloaded data", LOG_INFO));
}

TEST_F(DBFuncsDownloadTest, FailureLeavesTheCount) {
  CDownloader task(m_server.Url("/missing"));
  ASSERT_EQ(task.Start(), 0);
  int bytes = 0;
  CDBFuncs::DoDownload(&task, bytes);
  EXPECT_EQ(bytes, 0);
  EXPECT_TRUE(m_capture->Contains("Failed to download data", LOG_WARNING));
  EXPECT_FALSE(m_capture->Contains("Successfully"));
}

TEST_F(DBFuncsDownloadTest, SilentServerEndsAtTheTaskDeadline) {
  CDownloadLimits limits;
  limits.deadline_ms = 800;
  CDownloader task(m_server.Url("/silent"), limits);
  ASSERT_EQ(task.Start(), 0);
  int bytes = 0;
  auto begin = std::chrono::steady_clock::now();
  CDBFuncs::DoDownload(&task, bytes);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  EXPECT_EQ(bytes, 0);
  EXPECT_TRUE(m_capture->Contains("Failed to download data", LOG_WARNING));
}

TEST_F(DBFuncsDownloadTest, TaskNotStartedOrMissing) {
  CDownloader idle(m_server.Url("/cover.jpg"));
  int bytes = 0;
  CDBFuncs::DoDownload(&idle, bytes);
  EXPECT_TRUE(m_capture->Contains("Failed to download data, still waiting...", LOG_WARNING));
  CDBFuncs::DoDownload(nullptr, bytes);
  EXPECT_TRUE(m_capture->Contains("Downloading aborted!", LOG_SEVERE));
  EXPECT_EQ(bytes, 0);
}
