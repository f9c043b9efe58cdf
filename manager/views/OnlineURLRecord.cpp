/*
 * Builds the row's two cells: the address and an empty result.
 */
#include "manager/views/OnlineURLRecord.h"

COnlineURLRecord::COnlineURLRecord(const QString& url) : m_url(url) {
  Cells.push_back(CReportCell::FileName(url));
  Cells.push_back(CReportCell::Empty());
}
