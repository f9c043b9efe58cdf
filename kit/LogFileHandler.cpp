#include "kit/LogFileHandler.h"

void CLogFileHandler::Log(const CLogRecord& record) {
  m_file->Write(FormatLogRecord(record, m_filter), m_flush);
}
