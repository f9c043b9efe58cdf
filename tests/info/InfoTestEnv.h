#pragma once
// Fixture of the media-information tests: a fresh data folder and database
// state per test, the "VXMM" and "Transcoder" records captured, and media made
// once per test program by the ffmpeg program (and dvdauthor) in a shared
// folder removed at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/db/DBFuncs.h"
#include "core/db/SQLiteSetup.h"
#include "kit/LogManager.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

class CInfoTestEnv : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    CSQLiteSetup::Initialize();
    CDBFuncs::ResetForTest();
    ASSERT_TRUE(CLogManager::Instance().Configure("plist:.handlers=;.level=OFF;VXMM.level=ALL;Transcoder.level=ALL"));
    CLogManager::Instance().AddHandler(m_log);
  }
  void TearDown() override {
    CDBFuncs::ResetForTest();
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
    CTestEnv::TearDown();
  }

  bool Logged(const std::string& text, int level = -1) const { return m_log->Contains(text, level); }
  bool LoggedBy(const std::string& logger, const std::string& text, int level) const {
    for (const CLogRecord& record : m_log->Records())
      if (record.logger == logger && record.level == level && record.message.find(text) != std::string::npos)
        return true;
    return false;
  }

  // A file of the shared media folder, made once by `make` (which gets the
  // folder and returns the path, "" on failure).
  template <class Make>
  static std::string Shared(const std::string& key, Make make) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard guard(lock);
    const auto found = made.find(key);
    if (found != made.end()) return found->second;
    return made[key] = make(SharedFolder());
  }

  // One H.264 frame of 6144 x 6144, larger than the stream probes decode.
  static std::string DeclaredLargeFrame() {
    return Shared("declared", [](const std::string& folder) {
      return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=6144x6144:r=1", "-frames:v", "1", "-c:v",
                                      "libx264", "-preset", "ultrafast", "-x264-params", "threads=1"},
                                     folder, "declared.mp4");
    });
  }

  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();

private:
  static const std::string& SharedFolder() {
    struct CFolder {
      CFolder() {
        char pattern[] = "/tmp/vxminfo-XXXXXX";
        if (mkdtemp(pattern)) path = std::string(pattern) + "/";
      }
      ~CFolder() {
        if (!path.empty()) vxmtest::RemoveTree(path);
      }
      std::string path;
    };
    static CFolder folder;
    return folder.path;
  }
};
