// Device rows and the daily time windows of client devices.
#include <ctime>

#include "common/StringUtils.h"
#include "core/db/DBDevice.h"
#include "core/db/DBDeviceColumns.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"

namespace {

int SecondOfDay(int hour, int minute, int second) {
  return hour * 3600 + minute * 60 + second;
}

std::string ClockText(const vxm::COleDateTime& t) {
  return vxm::Format("%02d:%02d:%02d", t.hour, t.minute, 0);
}

}  // namespace

bool CDBFuncs::ReadRowDevice(const CDBStatement& statement, CDBDevice& device) {
  for (int i = 0; i < CDBDeviceColumns::kCount; ++i)
    CDBDeviceColumns::Read(statement, i, CDBDeviceColumns::kColumns[i].field, device);
  return true;
}

vxm::COleDateTime CDBFuncs::LocalNow() {
  vxm::COleDateTime now;
  const time_t t = time(nullptr);
  struct tm local {};
  if (!localtime_r(&t, &local)) return now;
  now.year = local.tm_year + 1900;
  now.month = local.tm_mon + 1;
  now.day = local.tm_mday;
  now.hour = local.tm_hour;
  now.minute = local.tm_min;
  now.second = local.tm_sec;
  now.valid = true;
  return now;
}

// Start and end are today's date at their hour and minute; comparing the
// second of the day is the same. A window whose end (hour and minute) comes
// before its start crosses midnight.
bool CDBFuncs::IsInDailyWindow(double start, double end, const vxm::COleDateTime& now) {
  const vxm::COleDateTime from = vxm::OleToDateTime(start);
  const vxm::COleDateTime to = vxm::OleToDateTime(end);
  if (!now.valid || !from.valid || !to.valid) return false;
  const int n = SecondOfDay(now.hour, now.minute, now.second);
  const int s = SecondOfDay(from.hour, from.minute, 0);
  const int e = SecondOfDay(to.hour, to.minute, 0);
  if (e < s) return n >= s || n <= e;
  return s <= n && n <= e;
}

bool CDBFuncs::IsDeviceBlocked(const CDBDevice* device) {
  return IsDeviceBlocked(device, LocalNow());
}

bool CDBFuncs::IsDeviceBlocked(const CDBDevice* device, const vxm::COleDateTime& now) {
  if (!device || !device->BlockEnabled) return false;
  if (!IsInDailyWindow(device->BlockStart, device->BlockEnd, now)) return false;
  LOG_VXMM(LOG_INFO, "Device %s blocked from %s to %s", device->DeviceUUID.c_str(),
           ClockText(vxm::OleToDateTime(device->BlockStart)).c_str(),
           ClockText(vxm::OleToDateTime(device->BlockEnd)).c_str());
  return true;
}

int CDBFuncs::GetDeviceParentalLevel(const CDBDevice* device) {
  return GetDeviceParentalLevel(device, LocalNow());
}

int CDBFuncs::GetDeviceParentalLevel(const CDBDevice* device, const vxm::COleDateTime& now) {
  if (!device) return 0;
  if (device->AltRatingEnabled && IsInDailyWindow(device->AltRatingStart, device->AltRatingEnd, now))
    return device->AltRating;
  return device->DeviceRating;
}
