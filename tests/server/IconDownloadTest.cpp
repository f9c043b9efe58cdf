// Renderer icon downloads from a real HTTP server on 127.0.0.1: a picture is
// stored as the device row's thumbnail; an error, a non-picture, a redirect
// and an oversized answer store nothing.
#include "core/info/ThreadDownloadImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "kit/HttpRequest.h"
#include "kit/HttpRequestHandler.h"
#include "kit/HttpResponse.h"
#include "kit/HttpServer.h"
#include "kit/Result.h"
#include "support/TestEnv.h"

namespace {

// Only the eight-byte signature is that of a PNG; with the filler the body is 208 bytes and no
// decodable picture, so a stored thumbnail shows that the download does not need to decode it.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'p');

class CIconSite : public CHttpRequestHandler {
public:
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override {
    const std::string path = request.Path();
    if (path == "/icon.png") {
      response.SetBody(kPng);
    } else if (path == "/slow.png") {
      // The delay lies between the two waits of the last test: 100 ms ends while the download
      // still runs, 8000 ms outlasts it.
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      response.SetBody(kPng);
    } else if (path == "/huge.png") {
      // The body begins with the same PNG signature and is 5,243,088 bytes long, so its size is
      // what sets it apart from the accepted icon.
      response.SetBody(kPng + std::string(5 * 1024 * 1024, 'x'));
    } else if (path == "/page.html") {
      response.SetBody("<html>not a picture</html>");
    } else if (path == "/moved.png") {
      // The target is the good icon, so a download that followed the redirect would store a
      // thumbnail and fail the test.
      response.SetStatus(302);
      response.SetHeader("Location", "/icon.png");
    } else {
      return KIT_ERROR_NO_SUCH_ITEM;
    }
    return KIT_SUCCESS;
  }
};

class IconDownloadTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    ASSERT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
    ASSERT_TRUE(CDB::GetDB(true)->IsOpen());
    CDBDevice device;
    device.IPAddress = "127.0.0.1";
    m_deviceId = CDBConfig::GetDB(true, false)->AddDevice(device);
    ASSERT_GT(m_deviceId, 0);
    m_server = std::make_unique<CHttpServer>(m_site, CHttpServer::Options());
    ASSERT_EQ(m_server->Start(), KIT_SUCCESS);
  }
  void TearDown() override {
    // The server goes first, while the handler it was built on and both databases still exist.
    m_server.reset();
    CDB::CloseDB(true);
    CDBConfig::CloseDB(true);
    CTestEnv::TearDown();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_server->BoundAddress().Port()) + path;
  }
  // Reads the row afresh on each call, so it can be polled; -1 means no row, 0 a row without a
  // thumbnail.
  int64_t Thumbnail() {
    std::unique_ptr<CDBDevice> row;
    CDBConfig::GetDB(true, false)->GetDevice(m_deviceId, row);
    return row ? row->ThumbnailID : -1;
  }

  CIconSite m_site;
  std::unique_ptr<CHttpServer> m_server;
  int64_t m_deviceId = 0;
};

TEST_F(IconDownloadTest, OnlyAPictureWithinTheCapIsStored) {
  // The refused paths come first because they share one device row, which must still show 0 after
  // each.
  for (const char* path : {"/missing.png", "/page.html", "/moved.png", "/huge.png"}) {
    EXPECT_EQ(CThreadDownloadImage::Fetch(Url(path), m_deviceId), 0) << path;
    EXPECT_EQ(Thumbnail(), 0) << path;
  }
  const int64_t id = CThreadDownloadImage::Fetch(Url("/icon.png"), m_deviceId);
  EXPECT_GT(id, 0);
  EXPECT_EQ(Thumbnail(), id);
}

TEST_F(IconDownloadTest, DetachedThreadStoresAndEnds) {
  auto updated = std::make_shared<std::atomic<bool>>(false);
  // The callback holds its own reference to the flag, so a late call cannot write to a dead local
  // of the test.
  auto* thread = new CThreadDownloadImage(Url("/icon.png"), m_deviceId, [updated] { *updated = true; });
  ASSERT_EQ(thread->Start(), 0);
  for (int i = 0; i < 100 && Thumbnail() <= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(Thumbnail(), 0);
  // The row can change before the callback has run, so the flag gets its own wait of up to 2 s.
  for (int i = 0; i < 100 && !*updated; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(*updated);
}

// A stop waits for a running download before it closes every connection.
TEST_F(IconDownloadTest, AStopCanWaitForRunningDownloads) {
  auto* thread = new CThreadDownloadImage(Url("/slow.png"), m_deviceId);
  ASSERT_EQ(thread->Start(), 0);
  EXPECT_FALSE(CThreadDownloadImage::WaitForRunning(100));
  EXPECT_TRUE(CThreadDownloadImage::WaitForRunning(8000));
  EXPECT_GT(Thumbnail(), 0);
}

}  // namespace
