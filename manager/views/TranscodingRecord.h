#pragma once
// A row of a file's chosen conversions, one per device: device name, format
// (for video with its aspect ratio and "upscaled"), the video and audio
// codec with their stream index, and the converted file's size and path as
// they were when the row was made. A record made without a forced row logs
// "NULL item!" and has no cells. Owns the forced row. GUI thread (it reads
// the calling thread's connections).
#include <memory>

#include "core/library/DBForcedFile.h"
#include "manager/views/ReportRecord.h"

class CDB;
class CDevices;

class CTranscodingRecord : public CReportRecord {
public:
  // `itemType`: 10 audio, 11 video, 12 image; `devices` the loaded definitions (its device look-up is used).
  CTranscodingRecord(CDB& db, CDevices& devices, int32_t itemType, std::unique_ptr<CDBForcedFile> forced);
  CDBForcedFile* Forced() const { return m_forced.get(); }

  // The format cell: container, then for video the aspect ratio of `aspect`
  // and ", upscaled".
  static QString FormatText(const CDBForcedFile& forced, int32_t itemType);
  // The converted file's path (no conversion started); empty when the device
  // or the file is gone. `request` (may be null) gets the row as the format
  // choice left it.
  QString OutputPath(CDB& db, CDevices& devices, CDBForcedFile* request = nullptr) const;

private:
  QString StreamText(CDB& db, const std::string& codec, int64_t streamId) const;

  std::unique_ptr<CDBForcedFile> m_forced;
  int32_t m_itemType;
};
