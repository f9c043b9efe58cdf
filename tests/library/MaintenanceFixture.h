#pragma once
// The library fixture with every VXMM record captured, and helpers that make
// folders and links for the maintenance, metadata and side-file tests.
#include <memory>
#include <string>

#include "LibraryFixture.h"
#include "kit/LogManager.h"

class CMaintenanceTest : public CLibraryTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(CLogManager::Instance().Configure("plist:.handlers=;.level=OFF;VXMM.level=ALL"));
    CLogManager::Instance().AddHandler(m_log);
    CLibraryTest::SetUp();
  }
  void TearDown() override {
    CLibraryTest::TearDown();
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
  }

  bool Logged(const std::string& text, int level = -1) const { return m_log->Contains(text, level); }
  int CountLogged(const std::string& text) const {
    int count = 0;
    for (const CLogRecord& r : m_log->Records()) count += r.message.find(text) != std::string::npos;
    return count;
  }

  // A folder row of `type` and `subtype` under `parent`; its ID.
  int64_t AddFolder(int type, int subtype, const std::string& title, int64_t parent = 1,
                    const std::string& path = "") {
    const int64_t id = Db().InsertFolder(type, parent, 0, 19, true, title, "", subtype, 0, 0, path);
    EXPECT_GT(id, 0) << title;
    return id;
  }
  void Link(int64_t fileId, int64_t folderId) {
    Exec("INSERT INTO FilesToFolders VALUES(" + std::to_string(fileId) + ", " + std::to_string(folderId) + ")");
  }
  std::string Text(const std::string& sql) { return One(sql); }
  static std::string N(int64_t value) { return std::to_string(value); }

  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
};
