/*
 * Errors take the same path as output, behind a prefix on a new line; without an owner both are
 * dropped.
 */
#include "core/devices/TranscoderRedirector.h"

#include "core/devices/ThreadTranscoder.h"

void CTranscoderRedirector::OnOutput(const std::string& text) {
  if (m_owner) m_owner->SetOutput(text);
}

void CTranscoderRedirector::OnError(const std::string& text) {
  OnOutput("\r\nError message: ");
  OnOutput(text);
}
