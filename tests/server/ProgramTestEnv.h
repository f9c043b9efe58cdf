#pragma once
// Fixture of the program tests: a fresh data, runtime and config folder
// (XDG_CONFIG_HOME too, so a service record or unit lands in the test's
// folder), fresh database state and every VXMM record captured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"
#include "support/TestEnv.h"

class CProgramTestEnv : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    m_hadConfig = old != nullptr;
    m_savedConfig = old ? old : "";
    setenv("XDG_CONFIG_HOME", (Root() + "config/").c_str(), 1);
    unsetenv("NOTIFY_SOCKET");
    CDBFuncs::ResetForTest();
    ASSERT_TRUE(CLogManager::Instance().Configure("plist:.handlers=;.level=OFF;VXMM.level=ALL"));
    CLogManager::Instance().AddHandler(m_log);
  }
  void TearDown() override {
    CDBFuncs::ResetForTest();
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::Instance().Reset();
    if (m_hadConfig)
      setenv("XDG_CONFIG_HOME", m_savedConfig.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    CTestEnv::TearDown();
  }
  std::string DataFolder() const { return DataHome() + "VexmiraMedia/"; }
  std::string RunFolder() const { return Root() + "run/"; }
  bool Logged(const std::string& text, int level = -1) const { return m_log->Contains(text, level); }
  int CountLogged(const std::string& text) const {
    int count = 0;
    for (const CLogRecord& r : m_log->Records()) count += r.message.find(text) != std::string::npos;
    return count;
  }
  void ClearLog() { m_log->Clear(); }

private:
  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
  bool m_hadConfig = false;
  std::string m_savedConfig;
};
