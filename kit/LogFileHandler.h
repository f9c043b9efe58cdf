#pragma once
// Writes a logger's records to a (possibly shared) log file.
#include <memory>

#include "kit/LogFile.h"
#include "kit/LogManager.h"

class CLogFileHandler : public CLogHandler {
public:
  CLogFileHandler(std::shared_ptr<CLogFile> file, int filter, bool flush)
      : m_file(std::move(file)), m_filter(filter), m_flush(flush) {}
  void Log(const CLogRecord& record) override;

private:
  std::shared_ptr<CLogFile> m_file;
  int m_filter;
  bool m_flush;
};
