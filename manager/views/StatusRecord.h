#pragma once
// A line of the status page: two empty cells the page fills. GUI thread.
#include "manager/views/ReportRecord.h"

class CStatusRecord : public CReportRecord {
public:
  CStatusRecord() { Cells = {CReportCell::Empty(), CReportCell::Empty()}; }
};
