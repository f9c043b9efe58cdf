// The converted copy of a picture that a device cannot show, made ahead of
// time for the prepare-files dialog.
#include "core/db/DBFuncs.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/ItemTypes.h"

// The output is the converted picture the server serves (kind 42), made when
// no job holds its path and no file exists there yet.
void CDBFuncs::PrepareImageForDevice(const CDBItemFile& image, const CDBDevice& device, const CDBForcedFile* forced,
                                     CTranscoder* transcoder, CDevices* devices) {
  if (image.Type != vxm::kTypePhoto) return;
  CDBForcedFile options = forced ? *forced : CDBForcedFile();
  options.TranscodeNative = true;
  options.Retranscode = false;
  QueueAutoTranscode(image, device, options, transcoder, devices);
}
