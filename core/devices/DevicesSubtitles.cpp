// Which subtitle a video search renders into the picture.
#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/devices/Devices.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBSubtitle.h"
#include "kit/LogManager.h"

namespace {

// The subtitle chosen for a file on a device (0 for every device); 0 none.
int64_t SubtitleChoice(CDB* db, int64_t fileId, int64_t deviceId) {
  // A missing or closed database gives 0, the same answer as a missing row. Negative values pass
  // through unchanged, and the callers read them as "disabled".
  if (!db || !db->IsOpen()) return 0;
  CDBStatement st(db->Handle(), "SELECT SubtitleID FROM SubtitlesToFiles WHERE FileID=?1 AND DeviceID=?2");
  st.BindInt64(1, fileId);
  st.BindInt64(2, deviceId);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}

void SubtitleRows(CDB* db, int64_t fileId, CDevices::SubtitleList& rows) {
  if (!db || !db->IsOpen()) return;
  CDBStatement st(db->Handle(), "SELECT * FROM Subtitles WHERE FileID=?1");
  st.BindInt64(1, fileId);
  while (st.Step() == SQLITE_ROW) {
    auto row = std::make_unique<CDBSubtitle>();
    CDBFuncs::ReadRowSubtitle(st, *row);
    rows.push_back(std::move(row));
  }
}

}  // namespace

// A negative result means burning is off, 0 means that no text subtitle needs burning, and a
// positive result is the subtitle's ID. DecideSubtitles depends on the difference: only 0 lets it
// go on to picture subtitles.
int64_t CDevices::GetBurnSubtitlesID(const CDBDevice& device, const CDBItemFile& item, bool server) const {
  if (!device.SubtitlesBurn) return -1;
  CDB* db = CDB::GetDB(server);
  const int64_t fileWide = SubtitleChoice(db, item.ID, 0);
  if (fileWide < 0) {
    LOG_VXMM(LOG_INFO, "Burned subtitles disabled for file: %lld", static_cast<long long>(item.ID));
    return fileWide;
  }
  SubtitleList rows;
  SubtitleRows(db, item.ID, rows);
  if (rows.empty()) return 0;
  const int64_t choice = SubtitleChoice(db, item.ID, device.ID);
  if (choice < 0) {
    LOG_VXMM(LOG_INFO, "Burned subtitles disabled for file: %lld, device: %lld", static_cast<long long>(item.ID),
             static_cast<long long>(device.ID));
    return choice;
  }
  if (choice > 0) {
    LOG_VXMM(LOG_INFO, "Burned subtitles override found for file: %lld, device: %lld (%lld)",
             static_cast<long long>(item.ID), static_cast<long long>(device.ID), static_cast<long long>(choice));
    return choice;
  }
  // The types are bit masks. With shown = 6, a row of type 2 gives 2 & ~6 = 0, so the device can
  // show it by itself and nothing is burned. Type 1 leaves 1 and the search goes on. Type 0 is
  // passed over, as it would otherwise fit every mask.
  const int shown = device.Definition ? device.Definition->ExternalSubtitles : 0;
  for (const auto& row : rows)
    if (row->SubtitleType != 0 && (row->SubtitleType & ~shown) == 0) return 0;
  return PickSubtitleByLanguage(device, rows);
}

bool CDevices::DecideSubtitles(const CDBDevice& device, const CDBItemFile& item, CDBForcedFile& forced, bool server,
                               bool conversion) const {
  // An index above 0 is kept as it stands. Since a decision made below is stored in the same
  // field, a second call with this object ends here.
  if (forced.SubtitleIndex > 0) {
    if (conversion) forced.IsRemuxing = true;
    return true;
  }
  if (forced.SubtitleIndex < 0) return false;
  const int64_t burn = GetBurnSubtitlesID(device, item, server);
  if (burn > 0) {
    forced.SubtitleCodecID = "libass";
    forced.SubtitleIndex = burn;
    forced.IsRemuxing = true;
    return true;
  }
  if (burn < 0) return false;
  // Reached only when the text subtitles gave exactly 0.
  const int64_t picture = FindPictureSubtitle(device, item);
  if (picture <= 0) return false;
  forced.SubtitleCodecID = "burn";
  forced.SubtitleIndex = picture;
  forced.IsRemuxing = true;
  return true;
}
