#include "kit/LogConsoleHandler.h"

#include <cstdio>

void CLogConsoleHandler::Log(const CLogRecord& record) {
  std::string line = FormatLogRecord(record, m_filter);
  line += '\n';
  fwrite(line.data(), 1, line.size(), stderr);
}
