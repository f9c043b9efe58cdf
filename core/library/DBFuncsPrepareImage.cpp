// The device's picture of a file (its thumbnail as the device takes it), made
// ahead of time for the prepare-files dialog.
#include <sys/stat.h>

#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/devices/Devices.h"
#include "core/devices/DevicesFormatChoice.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"

// The thumbnail output (kind 13) is made when the file has a picture, the
// device has a format for it, no job holds its path and no file is there yet.
// The format is looked up as the server looks it up when a device asks for
// the thumbnail, so the prepared file is the one it serves.
void CDBFuncs::PrepareImageForDevice(const CDBItemFile& image, const CDBDevice& device, const CDBForcedFile* forced,
                                     CTranscoder* transcoder, CDevices* devices) {
  if (!transcoder || !devices || image.ThumbnailID <= 0) return;
  const std::unique_ptr<CDBItemFile> item = image.Clone();
  CDBForcedFile options = forced ? *forced : CDBForcedFile();
  CDevicesFormatChoice choice;
  const CDevicesFormat* format = devices->FindTranscodingFormatImage(device, *item, choice, true, options, false);
  if (!format) return;
  const int kind = CTranscoder::kKindThumbnail;
  const std::string path = transcoder->GetFilePath(*item, kind, device, *devices, format, choice, false, options);
  if (path.empty()) return;
  CDBHelper* helper = CDBHelper::GetDB(transcoder->IsServer());
  struct stat st {};
  if (!helper || !helper->IsOpen() || helper->GetTranscodingIDByPath(path) >= 1 || stat(path.c_str(), &st) == 0) return;
  transcoder->GetFilePath(*item, kind, device, *devices, format, choice, true, options);
}
