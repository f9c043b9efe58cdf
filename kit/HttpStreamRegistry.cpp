#include "kit/HttpStreamRegistry.h"

#include "kit/HttpBodyStream.h"

void CHttpStreamRegistry::Add(CHttpBodyStream* stream) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_streams.insert(stream);
  if (m_stopping) stream->Abort();
}

void CHttpStreamRegistry::Remove(CHttpBodyStream* stream) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_streams.erase(stream);
}

void CHttpStreamRegistry::StopAll() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_stopping = true;
  for (CHttpBodyStream* stream : m_streams) stream->Abort();
  m_wake.notify_all();
}

void CHttpStreamRegistry::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_stopping = false;
}

bool CHttpStreamRegistry::IsStopping() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_stopping;
}

bool CHttpStreamRegistry::Wait(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> guard(m_lock);
  m_wake.wait_for(guard, period, [this] { return m_stopping; });
  return !m_stopping;
}

size_t CHttpStreamRegistry::Count() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_streams.size();
}
