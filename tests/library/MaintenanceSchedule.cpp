// The rescan schedule of disk folders and playlists, with an injected clock.
#include <algorithm>

#include "MaintenanceFixture.h"
#include "common/TimeUtils.h"
#include "core/library/DBItemFolder.h"
#include "core/library/RescanSchedule.h"

namespace {

constexpr double kNow = 45000.5;  // an OLE date
constexpr double kSecond = 1.0 / 86400;
constexpr double kMinute = 60 * kSecond;
constexpr double kHour = 60 * kMinute;
constexpr double kDay = 24 * kHour;

TEST(RescanSchedule, DueByWholeUnitsAfterRounding) {
  struct {
    int type, frequency;
    double ago;
    bool due;
  } const kCases[] = {
      {2, 1, 1 * kHour + 30 * kMinute, false},
      {2, 1, 2 * kHour, true},
      {2, 1, 2 * kHour - 0.4 * kSecond, true},  // rounds to 2 hours
      {2, 1, 2 * kHour - 0.6 * kSecond, false},
      {2, 1, 1 * kHour + 59 * kMinute, false},
      {1, 30, 30 * kMinute, true},              // minutes: due at the frequency itself
      {1, 30, 29 * kMinute + 59 * kSecond, false},
      {1, 30, 29 * kMinute + 59.6 * kSecond, true},  // rounds to 30 minutes
      {3, 1, 1 * kDay + 23 * kHour, false},     // days: only past the frequency
      {3, 1, 2 * kDay, true},
      {3, 0, 1 * kDay, true},
      {0, 0, 100 * kDay, false},
      {4, 0, 100 * kDay, false},
      {5, 0, 100 * kDay, false},
      {1, 30, 1e300, true},    // a garbled UpdateLast far back: due
      {3, 1, -1e300, false},   // far ahead: not due
  };
  for (const auto& c : kCases)
    EXPECT_EQ(CRescanSchedule::IsDue(c.type, c.frequency, kNow - c.ago, kNow), c.due)
        << c.type << " " << c.frequency << " " << c.ago * 86400 << " s";
}

class MaintenanceSchedule : public CMaintenanceTest {
protected:
  int64_t Scheduled(int type, int subtype, int updateType, int frequency, double last) {
    const std::string name = std::to_string(++m_count);
    const int64_t id = AddFolder(type, subtype, "F" + name, 1, "/f" + name);
    CDBStatement st(m_db, "UPDATE Folders SET UpdateType=?2, UpdateFrequency=?3, UpdateLast=?4 WHERE ID=?1");
    st.BindInt64(1, id);
    st.BindInt(2, updateType);
    st.BindInt(3, frequency);
    st.BindDouble(4, last);
    EXPECT_EQ(st.Step(), SQLITE_DONE);
    return id;
  }
  std::vector<int64_t> Due(bool live, bool force, double now) {
    std::vector<std::unique_ptr<CDBItemFolder>> folders;
    folders.push_back(std::make_unique<CDBItemFolder>());  // appended to, not cleared
    Db().GetFoldersToUpdate(folders, live, force, now);
    std::vector<int64_t> ids;
    for (size_t i = 1; i < folders.size(); ++i) ids.push_back(folders[i]->ID);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  int m_count = 0;
};

TEST_F(MaintenanceSchedule, FoldersChosenByKindScheduleAndMode) {
  const double old = kNow - 10 * kDay;
  const int64_t never = Scheduled(32, 4, 0, 0, old);
  const int64_t minutes = Scheduled(32, 4, 1, 5, old);
  const int64_t hours = Scheduled(32, 4, 2, 1, kNow - 1.5 * kHour);
  const int64_t days = Scheduled(32, 4, 3, 1, old);
  const int64_t live = Scheduled(32, 4, 4, 0, old);
  Scheduled(32, 5, 1, 5, old);  // a subfolder found on disk
  Scheduled(30, 0, 1, 5, old);  // a container
  const int64_t playlist = Scheduled(33, 0, 1, 5, old);
  Scheduled(33, 0, 4, 0, old);  // playlists are never watched live
  Scheduled(33, 0, 0, 0, old);

  EXPECT_EQ(Due(false, false, kNow), (std::vector<int64_t>{minutes, days, playlist}));
  EXPECT_EQ(Due(false, false, kNow + 0.5 * kHour), (std::vector<int64_t>{minutes, hours, days, playlist}));
  EXPECT_EQ(Due(false, true, old), (std::vector<int64_t>{minutes, hours, days, playlist}));
  EXPECT_EQ(Due(true, false, kNow), std::vector<int64_t>{live});
  EXPECT_EQ(Due(true, true, kNow), std::vector<int64_t>{live});
  (void)never;
}

TEST_F(MaintenanceSchedule, DefaultClockIsNow) {
  const int64_t id = Scheduled(32, 4, 1, 1, vxm::OleNow() - 2 * kMinute);
  Scheduled(32, 4, 1, 1, vxm::OleNow() + kHour);
  std::vector<std::unique_ptr<CDBItemFolder>> folders;
  Db().GetFoldersToUpdate(folders, false, false);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0]->ID, id);
  EXPECT_EQ(folders[0]->UpdateFrequency, 1);
}

}  // namespace
