#pragma once
// A date as the library tables store it: an OLE automation date (days since
// 1899-12-30 as a double) with a validity status. Dates read from rows are
// always valid; a NULL column reads as 0.0.
#include "common/TimeUtils.h"

struct CDBDate {
  double Value = 0.0;
  bool Valid = true;

  CDBDate() = default;
  explicit CDBDate(double value, bool valid = true) : Value(value), Valid(valid) {}

  // The broken-down local date; invalid when this date is invalid or out of range.
  vxm::COleDateTime ToDateTime() const {
    if (!Valid) return {};
    return vxm::OleToDateTime(Value);
  }
};
