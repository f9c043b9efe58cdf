/*
 * Queues conversions of library files for one device. QueueFileConversion handles a single file
 * with a chosen format: it finds the format, gets the output path, clears the earlier choice and
 * then makes the request. QueueFilesConversion walks a list of IDs and leaves each file to
 * CDBFuncs::QueueAutoTranscode. Both need a positive device ID that can be loaded and an open
 * database.
 */
#include "manager/views/ItemConversion.h"

#include <memory>
#include <string>

#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/devices/Devices.h"
#include "core/devices/DevicesFormatChoice.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"

namespace {

constexpr bool kManagerSide = false;
constexpr int kTypeAudio = 10;
constexpr int kTypeVideo = 11;
constexpr int kTypeImage = 12;

// Besides the format it hands back `kind`, and passes `choice` and `request` on to the finder, so
// it must run before the path is asked for. Other types give null and leave `kind` alone.
const CDevicesFormat* FindFormat(CDevices& devices, const CDBDevice& device, const CDBItemFile& item,
                                 CDevicesFormatChoice& choice, CDBForcedFile& request, int& kind) {
  switch (item.Type) {
    case kTypeAudio:
      kind = CTranscoder::kKindAudio;
      return devices.FindTranscodingFormatAudio(device, item, choice, request, false);
    case kTypeVideo:
      kind = CTranscoder::kKindVideo;
      return devices.FindTranscodingFormatVideo(device, item, choice, request, kManagerSide, false);
    case kTypeImage:
      kind = CTranscoder::kKindImage;
      return devices.FindTranscodingFormatImage(device, item, choice, false, request, false);
    default: return nullptr;
  }
}

}  // namespace

bool QueueFileConversion(CDBItemFile& item, const CDBForcedFile& forced, CDevices& devices,
                         CThreadTranscoders* scheduler) {
  if (forced.DeviceID <= 0) return false;
  const std::unique_ptr<CDBDevice> device = devices.GetDeviceDB(forced.DeviceID);
  if (!device) return false;
  CDBForcedFile request = forced;
  // The row may have been made for another file, so its FileID is replaced with this item's.
  request.FileID = item.ID;
  CDevicesFormatChoice choice;
  int kind = 0;
  const CDevicesFormat* format = FindFormat(devices, *device, item, choice, request, kind);
  if (!format) return false;
  const CTranscoder transcoder(kManagerSide, scheduler);
  // Asked for first with the flag before `request` false, as the path is needed for the check on
  // running conversions. The call at the end repeats it with true.
  const std::string path = transcoder.GetFilePath(item, kind, *device, devices, format, choice, false, request);
  CDBHelper* helper = CDBHelper::GetDB(kManagerSide);
  CDB* db = CDB::GetDB(kManagerSide);
  if (path.empty() || !helper || !helper->IsOpen() || !db || !db->IsOpen()) return false;
  if (helper->GetTranscodingIDByPath(path) >= 1) return false;  // already being made: its choice stays
  // The earlier choice is removed only after all checks have passed, so a refused request leaves
  // it in place.
  if (db->HasForcedFile(item.ID, device->ID)) db->DeleteForcedFileDevice(item.ID, device->ID);
  // An empty path from this second call is reported as failure, though the earlier choice is gone
  // by then.
  return !transcoder.GetFilePath(item, kind, *device, devices, format, choice, true, request).empty();
}

void QueueFilesConversion(const std::vector<int64_t>& fileIds, const CDBForcedFile& forced, CDevices& devices,
                          CThreadTranscoders* scheduler, std::atomic<int64_t>* done) {
  if (forced.DeviceID <= 0) return;
  // The device is loaded once and serves the whole list. If a check fails here, `done` is not
  // advanced.
  const std::unique_ptr<CDBDevice> device = devices.GetDeviceDB(forced.DeviceID);
  CDB* db = CDB::GetDB(kManagerSide);
  if (!device || !db || !db->IsOpen()) return;
  CTranscoder transcoder(kManagerSide, scheduler);
  CDBForcedFile options = forced;
  for (const int64_t id : fileIds) {
    // Counted before the work and also for IDs that are skipped, so the count reaches the list's
    // size: IDs 5, 0, 9 give 3.
    if (done) ++*done;
    if (id <= 0) continue;
    // One copy of the options serves all files, so its FileID must be set anew on each pass.
    options.FileID = id;
    std::unique_ptr<CDBItemFile> file;
    if (db->GetItemFile(id, file) && file) CDBFuncs::QueueAutoTranscode(*file, *device, options, &transcoder, &devices);
  }
}
