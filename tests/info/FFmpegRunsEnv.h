#pragma once
// Fixture of the tests around the ffmpeg program: the transcoders folder as the
// test sets it (none at first), every VXMM record captured, and the program on
// PATH until a test hides it or stands in for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/info/FFmpegHelper.h"
#include "kit/LogManager.h"
#include "support/TestEnv.h"

class CFFmpegRunsEnv : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    s_transcoders = "";
    CFFmpegHelper::SetTranscodersPathReader(&ReadTranscoders);
    CLogManager::VXMM().SetLevel(LOG_ALL);
    CLogManager::Instance().AddHandler(m_log);
    const char* path = std::getenv("PATH");
    m_savedPath = path ? path : "/usr/bin:/bin";
  }
  void TearDown() override {
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
    CFFmpegHelper::SetRunLimitForTest(0);
    CFFmpegHelper::SetTranscodersPathReader(nullptr);
    setenv("PATH", m_savedPath.c_str(), 1);
    CTestEnv::TearDown();
  }
  // A stand-in ffmpeg running `script` (sh), alone on PATH and in the transcoders folder.
  void FakeFfmpeg(const std::string& script) {
    s_transcoders = Root() + "fake/";
    std::filesystem::create_directory(s_transcoders);
    ASSERT_TRUE(vxmtest::WriteFile(s_transcoders + "ffmpeg", "#!/bin/sh\n" + script + "\n"));
    chmod((s_transcoders + "ffmpeg").c_str(), 0700);
    HidePath();
  }
  // No ffmpeg anywhere: neither in the transcoders folder nor on PATH.
  void HideProgram() {
    s_transcoders = Root();
    HidePath();
  }
  void HidePath() { setenv("PATH", (Root() + "nowhere").c_str(), 1); }
  // The real program on PATH again.
  void ShowProgram() {
    s_transcoders = "";
    setenv("PATH", m_savedPath.c_str(), 1);
  }
  std::vector<std::string> CommandLines(const std::string& start) const {
    std::vector<std::string> lines;
    for (const auto& record : m_log->Records())
      if (record.message.rfind(start, 0) == 0) lines.push_back(record.message.substr(start.size()));
    return lines;
  }

  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();

private:
  static std::string ReadTranscoders(int) { return s_transcoders; }
  static inline std::string s_transcoders;
  std::string m_savedPath;
};
