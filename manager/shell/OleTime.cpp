/*
 * Converts between OLE dates and QTime by way of separate calendar fields, keeping whole seconds.
 */
#include "manager/shell/OleTime.h"

#include <QDate>

#include "common/TimeUtils.h"

QTime OleTimeOfDay(double oleDate) {
  const vxm::COleDateTime date = vxm::OleToDateTime(oleDate);
  // An invalid date shows as midnight.
  return date.valid ? QTime(date.hour, date.minute, date.second) : QTime(0, 0);
}

double OleTodayAt(const QTime& time) {
  const QDate today = QDate::currentDate();
  vxm::COleDateTime date;
  date.year = today.year();
  date.month = today.month();
  date.day = today.day();
  date.hour = time.hour();
  date.minute = time.minute();
  date.second = time.second();
  double ole = 0;
  // A failed conversion yields 0, not an error.
  return vxm::DateTimeToOle(date, ole) ? ole : 0;
}
