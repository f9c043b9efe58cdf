#pragma once
// A row of a renderer's play queue: picture, title, duration, ranking,
// parental rating, play count and last play of the entry's file; the entry
// playing now (FileStatus 2) in green, a failed one (3) in red. An entry
// whose file was not loaded has no cells. Owns the entry and, through it,
// the file. GUI thread.
#include <memory>

#include "core/library/DBRemotePlayerFile.h"
#include "manager/views/ReportRecord.h"

class CPlayerRecord : public CReportRecord {
public:
  static constexpr QRgb kPlayingText = 0x00AA00;
  static constexpr QRgb kFailedText = 0xAA0000;

  CPlayerRecord(std::unique_ptr<CDBRemotePlayerFile> entry, int64_t deviceId, int32_t fileStatus, int32_t fileOrder);
  CRowColours Colours(int row) const override;
  // The entry's file ID; 0 without a file.
  int64_t GetItemID() const;
  const CDBRemotePlayerFile& Entry() const { return *m_entry; }
  int64_t DeviceID() const { return m_deviceId; }
  int32_t FileStatus() const { return m_fileStatus; }
  // The entry started (2) or was left (0): the row's colour follows.
  void SetFileStatus(int32_t status) { m_fileStatus = status; }
  int32_t FileOrder() const { return m_fileOrder; }

private:
  std::unique_ptr<CDBRemotePlayerFile> m_entry;
  int64_t m_deviceId;
  int32_t m_fileStatus;
  int32_t m_fileOrder;
};
