/*
 * Turns one queue entry into a report row. The constructor copies the file's values into the cells
 * once, so later changes to the file do not show in them. The colour is worked out from the stored
 * status at each call, so SetFileStatus needs no new cells.
 */
#include "manager/views/PlayerRecord.h"

CPlayerRecord::CPlayerRecord(std::unique_ptr<CDBRemotePlayerFile> entry, int64_t deviceId, int32_t fileStatus,
                             int32_t fileOrder)
    : m_entry(std::move(entry)), m_deviceId(deviceId), m_fileStatus(fileStatus), m_fileOrder(fileOrder) {
  // Reads the member, because the parameter `entry` has been moved from and is null by now.
  const CDBItemFile* file = m_entry ? m_entry->Item.get() : nullptr;
  if (!file) return;
  Picture.itemId = file->ID;
  Picture.thumbnailId = file->ThumbnailID;
  Picture.type = file->Type;
  Cells.push_back(CReportCell::Thumbnail());
  Cells.push_back(CReportCell::Text(QString::fromStdString(file->Title)));
  Cells.push_back(CReportCell::Number(ECellKind::kDuration, file->Duration));
  Cells.push_back(CReportCell::Number(ECellKind::kRating, file->Rating));
  Cells.push_back(CReportCell::Number(ECellKind::kParental, file->Parental));
  Cells.push_back(CReportCell::Number(ECellKind::kInt, file->PlayCount));
  Cells.push_back(CReportCell::Date(file->DateLastPlayed.Value, true));
}

// Statuses other than these two leave the default colours.
CRowColours CPlayerRecord::Colours(int) const {
  CRowColours colours;
  if (m_fileStatus == CDBRemotePlayerFile::kPlaying) colours.text = QColor::fromRgb(kPlayingText);
  if (m_fileStatus == 3) colours.text = QColor::fromRgb(kFailedText);
  return colours;
}

int64_t CPlayerRecord::GetItemID() const { return m_entry && m_entry->Item ? m_entry->Item->ID : 0; }
