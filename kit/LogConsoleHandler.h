#pragma once
// Writes records to standard error.
#include "kit/LogManager.h"

class CLogConsoleHandler : public CLogHandler {
public:
  explicit CLogConsoleHandler(int filter) : m_filter(filter) {}
  void Log(const CLogRecord& record) override;

private:
  int m_filter;
};
