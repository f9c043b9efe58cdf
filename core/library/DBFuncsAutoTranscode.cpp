// The converted copy of a file prepared ahead of time for one device.
#include <sys/stat.h>

#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/devices/Devices.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"

void CDBFuncs::QueueAutoTranscode(const CDBItemFile& file, const CDBDevice& device, const CDBForcedFile& options,
                                  CTranscoder* transcoder, CDevices* devices) {
  if (!transcoder || !devices) return;
  int kind = 0;
  switch (file.Type) {
    case 10: kind = CTranscoder::kKindAudio; break;
    case 11: kind = CTranscoder::kKindVideo; break;
    case 12: kind = CTranscoder::kKindImage; break;
    default: return;
  }
  auto item = file.Clone();
  CDBForcedFile forced = options;
  CDevicesFormatChoice choice;
  const CDBStream* video = nullptr;
  const CDBStream* audio = nullptr;
  if (!options.TranscodeNative) {
    const CDevicesFormat* native =
        kind == CTranscoder::kKindVideo   ? devices->FindNativeFormatVideo(device, *item, video, audio, choice, forced, transcoder->IsServer())
        : kind == CTranscoder::kKindAudio ? devices->FindNativeFormatAudio(device, *item, audio, choice, forced)
                                          : devices->FindNativeFormatImage(device, *item, video, choice);
    if (native) return;
    choice = CDevicesFormatChoice();
  }
  const CDevicesFormat* format =
      kind == CTranscoder::kKindVideo
          ? devices->FindTranscodingFormatVideo(device, *item, choice, forced, transcoder->IsServer(), false)
      : kind == CTranscoder::kKindAudio ? devices->FindTranscodingFormatAudio(device, *item, choice, forced, false)
                                        : devices->FindTranscodingFormatImage(device, *item, choice, false, forced, false);
  if (!format) return;
  const std::string path = transcoder->GetFilePath(*item, kind, device, *devices, format, choice, false, forced);
  if (path.empty()) return;
  CDBHelper* helper = CDBHelper::GetDB(transcoder->IsServer());
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (helper && helper->IsOpen() && helper->GetTranscodingIDByPath(path) < 1 && (!exists || options.Retranscode)) {
    forced.QueueOnly = true;
    transcoder->GetFilePath(*item, kind, device, *devices, format, choice, true, forced);
  }
}
