/*
 * Prepares a device's list row in the constructor: the picture source first, then the cells.
 */
#include "manager/views/DeviceRecord.h"

#include "kit/LogManager.h"

CDeviceRecord::CDeviceRecord(std::unique_ptr<CDBDevice> device) : m_device(std::move(device)) {
  if (!m_device) {
    LOG_VXMM(LOG_SEVERE, "NULL item!");
    return;
  }
  Picture.itemId = m_device->ID;
  Picture.thumbnailId = m_device->ThumbnailID;
  // A stored thumbnail wins: ThumbnailID 12 gives 0 here, ThumbnailID 0 gives 175.
  Picture.builtInId = m_device->ThumbnailID > 0 ? 0 : kDevicePicture;
  Picture.shadeOddRows = false;
  Cells.push_back(CReportCell::Thumbnail());
  Cells.push_back(CReportCell::Empty());
}
