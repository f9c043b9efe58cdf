#pragma once
// The redirector of a conversion job: every chunk of the child's output, and
// every error text, goes into the job's console text.
#include "platform/Redirector.h"

class CThreadTranscoder;

class CTranscoderRedirector : public CRedirector {
public:
  explicit CTranscoderRedirector(CThreadTranscoder* owner = nullptr) : m_owner(owner) {}
  ~CTranscoderRedirector() override { Close(); }

  void SetOwner(CThreadTranscoder* owner) { m_owner = owner; }

protected:
  void OnOutput(const std::string& text) override;
  void OnError(const std::string& text) override;

private:
  CThreadTranscoder* m_owner;  // not owned
};
