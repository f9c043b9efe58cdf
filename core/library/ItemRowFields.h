#pragma once
// The fields that the helper database's Transcoding and Streaming rows copy
// from the library file they are about and the device it goes to.
#include "core/db/DBDevice.h"
#include "core/library/DBItemFile.h"

namespace vxm {

template <class Row>
void CopyItemFields(Row& row, const CDBItemFile& item, const CDBDevice& device) {
  row.FileID = item.ID;
  row.DeviceID = device.ID;
  row.FilePath = item.Path;
  row.FileTitle = item.Title;
  row.FileType = item.Type;
  row.FileSubtype = item.Subtype;
  row.FileDuration = item.Duration;
}

}  // namespace vxm
