#include "kit/LogManager.h"

void CLogCaptureHandler::Log(const CLogRecord& record) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_records.push_back(record);
}

std::vector<CLogRecord> CLogCaptureHandler::Records() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_records;
}

bool CLogCaptureHandler::Contains(const std::string& text, int level) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const CLogRecord& record : m_records)
    if ((level < 0 || record.level == level) && record.message.find(text) != std::string::npos)
      return true;
  return false;
}

void CLogCaptureHandler::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_records.clear();
}
