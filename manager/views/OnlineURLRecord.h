#pragma once
// A row of the online URL test: the address and a result cell the dialog
// fills, with the test's status (-1 until the dialog sets it). GUI thread.
#include "manager/views/ReportRecord.h"

class COnlineURLRecord : public CReportRecord {
public:
  explicit COnlineURLRecord(const QString& url);
  const QString& Url() const { return m_url; }
  int Status = -1;

private:
  QString m_url;
};
