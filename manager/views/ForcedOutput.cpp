/*
 * Works out an output path in three steps: load the device and the file, let the finder for the
 * file's type pick a format, then ask the transcoder for the path. The finder and the path call
 * share one request and one choice, so the finder must run first.
 */
#include "manager/views/ForcedOutput.h"

#include <memory>

#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/devices/DevicesFormatChoice.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"

namespace {

constexpr int kTypeAudio = 10;
constexpr int kTypeVideo = 11;
constexpr int kTypeImage = 12;

}  // namespace

std::string CForcedOutput::Path(CDB& db, CDevices& devices, const CDBForcedFile& forced, CDBForcedFile* chosen) {
  std::unique_ptr<CDBDevice> device = devices.GetDeviceDB(forced.DeviceID);
  // Both early returns leave `chosen` untouched, so a caller should look at the path before using
  // it.
  if (!device) return {};
  std::unique_ptr<CDBItemFile> item;
  if (!db.GetItemFile(forced.FileID, item) || !item) return {};
  // A working copy is passed on, because the caller's row is const.
  CDBForcedFile request = forced;
  CDevicesFormatChoice choice;
  const CDevicesFormat* format = nullptr;
  // A file of another type keeps a null format and kind 0, and the path is still asked for.
  int kind = 0;
  if (item->Type == kTypeAudio) {
    format = devices.FindTranscodingFormatAudio(*device, *item, choice, request, false);
    kind = CTranscoder::kKindAudio;
  } else if (item->Type == kTypeVideo) {
    format = devices.FindTranscodingFormatVideo(*device, *item, choice, request, false, false);
    kind = CTranscoder::kKindVideo;
  } else if (item->Type == kTypeImage) {
    format = devices.FindTranscodingFormatImage(*device, *item, choice, false, request, false);
    kind = CTranscoder::kKindImage;
  }
  const CTranscoder transcoder(false, nullptr);
  std::string path = transcoder.GetFilePath(*item, kind, *device, devices, format, choice, false, request);
  if (chosen) *chosen = request;
  return path;
}
