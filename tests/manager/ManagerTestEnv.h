#pragma once
// Fixture of the manager's tests: the CTestEnv folders plus XDG_CONFIG_HOME
// (Root() + "config/"), every VXMM record captured, and a scripted prompt in
// place of the Qt one.
#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/db/DBLockOrder.h"
#include "kit/LogManager.h"
#include "manager/shell/Prompt.h"
#include "support/TestEnv.h"

// Answers each request with the next scripted id (IDOK when the script ran
// out) and keeps the requests. A request asked while the thread holds a
// database write transaction fails the test: the other program and the
// worker threads would wait for it as long as the person reads.
class CScriptedPrompt : public IPrompt {
public:
  int Ask(const CPromptRequest& request) override {
    EXPECT_FALSE(CDBLockOrder::HoldsWrite())
        << "a prompt inside an open write transaction: " << request.mainInstruction.toStdString();
    Requests.push_back(request);
    // What arrives while a task dialog is open (its event loop lets it in).
    if (WhileOpen) std::exchange(WhileOpen, {})(request);
    if (Answers.empty()) return vxm::prompt::kIdOk;
    const int answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  // Each request's instruction and content, a line each (for failure messages).
  std::string Texts() const {
    std::string text;
    for (const CPromptRequest& request : Requests)
      text += (request.mainInstruction + QStringLiteral(" | ") + request.content).toStdString() + "\n";
    return text;
  }
  std::deque<int> Answers;
  std::vector<CPromptRequest> Requests;
  // Runs once, during the next request, before it is answered (a person reading it).
  std::function<void(const CPromptRequest&)> WhileOpen;
};

class CManagerTestEnv : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    m_hadConfig = old != nullptr;
    if (old) m_savedConfig = old;
    setenv("XDG_CONFIG_HOME", (Root() + "config").c_str(), 1);
    m_log = std::make_shared<CLogCaptureHandler>();
    CLogManager::Instance().AddHandler(m_log);
    CLogManager::VXMM().SetLevel(LOG_ALL);
    m_previousPrompt = SetPrompt(&Prompt);
  }
  void TearDown() override {
    SetPrompt(m_previousPrompt);
    CLogManager::Instance().RemoveHandler(m_log);
    CLogManager::VXMM().SetLevel(LOG_WARNING);
    if (m_hadConfig)
      setenv("XDG_CONFIG_HOME", m_savedConfig.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    CTestEnv::TearDown();
  }

  CLogCaptureHandler& Log() { return *m_log; }
  // How many captured records hold `text`.
  int LogCount(const std::string& text) const {
    int count = 0;
    for (const CLogRecord& record : m_log->Records()) count += record.message.find(text) != std::string::npos;
    return count;
  }

  CScriptedPrompt Prompt;

private:
  std::shared_ptr<CLogCaptureHandler> m_log;
  IPrompt* m_previousPrompt = nullptr;
  bool m_hadConfig = false;
  std::string m_savedConfig;
};
