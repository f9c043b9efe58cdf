// Writing files back, play counts and small lookups on Files.
#include <algorithm>

#include "MaintenanceFixture.h"
#include "common/TimeUtils.h"
#include "core/library/DBItemFile.h"

namespace {

class MaintenanceFiles : public CMaintenanceTest {};

TEST_F(MaintenanceFiles, UpdateFileWritesItsColumnsOnly) {
  const int64_t id = AddFile(Row(11, "Old").Path("/m/film.mkv"));
  Exec("UPDATE Files SET FileSize=1234, ThumbnailID=9, AlbumID=3 WHERE ID=" + N(id));
  CDBItemFile file;
  file.ID = id;
  file.Rating = 4;
  file.TrackOrder = 2;
  file.Year = 1999;
  file.Month = 7;
  file.Parental = 3;
  file.DateCreated = CDBDate(36000.5);
  file.Description = "About";
  file.Title = "New";
  file.SortTitle = "New, The";
  file.PlayCount = 6;
  file.DateLastPlayed = CDBDate(45000.25);
  file.Duration = 123456789;
  file.DateModified = CDBDate(44000.75);
  file.Path = "/elsewhere";
  file.FileSize = 1;
  file.ThumbnailID = 1;
  Db().UpdateFile(file);
  EXPECT_EQ(Text("SELECT Rating||','||TrackOrder||','||Year||','||Month||','||Parental||','||DateCreated||','||"
                 "Description||','||Title||','||SortTitle||','||PlayCount||','||DateLastPlayed||','||Duration||','||"
                 "DateModified FROM Files WHERE ID=" + N(id)),
            "4,2,1999,7,3,36000.5,About,New,New, The,6,45000.25,123456789,44000.75");
  EXPECT_EQ(Text("SELECT Path||','||FileSize||','||ThumbnailID||','||AlbumID FROM Files WHERE ID=" + N(id)),
            "/m/film.mkv,1234,9,3");
}

TEST_F(MaintenanceFiles, PlayCountRaisedWithTheTime) {
  const int64_t id = AddFile(Row(10, "Song"));
  const double before = vxm::OleNow();
  Db().IncrementPlayCount(id);
  Db().IncrementPlayCount(id);
  EXPECT_EQ(Number("SELECT PlayCount FROM Files WHERE ID=" + N(id)), 2);
  CDBStatement st(m_db, "SELECT DateLastPlayed FROM Files WHERE ID=?1");
  st.BindInt64(1, id);
  ASSERT_EQ(st.Step(), SQLITE_ROW);
  const double played = st.ColumnDouble(0);
  EXPECT_GE(played, before);
  EXPECT_LE(played, vxm::OleNow());
}

TEST_F(MaintenanceFiles, ThumbnailLookups) {
  const int64_t id = AddFile(Row(10, "Song"));
  EXPECT_EQ(Db().GetFileThumbnailID(id), 0);
  EXPECT_EQ(Db().GetFileThumbnailOrigin(id), 0);
  const uint8_t byte = 1;
  const int64_t thumbnail = Db().AddThumbnail(&byte, 1, 5);
  Db().SetItemThumbnail(id, 10, thumbnail);
  EXPECT_EQ(Db().GetFileThumbnailID(id), thumbnail);
  EXPECT_EQ(Db().GetFileThumbnailOrigin(id), 5);
  EXPECT_EQ(Db().GetFileThumbnailID(id + 100), 0);
  EXPECT_EQ(Db().GetFileThumbnailOrigin(id + 100), 0);
  Db().DeleteThumbnail(thumbnail);
  EXPECT_EQ(Db().GetFileThumbnailOrigin(id), 0);
}

TEST_F(MaintenanceFiles, TypeAndDurationUntouchedForAMissingFile) {
  const int64_t id = AddFile(Row(11, "Film"));
  Exec("UPDATE Files SET Subtype=12, Duration=5000000000 WHERE ID=" + N(id));
  int32_t type = -1, subtype = -1;
  int64_t duration = -1;
  Db().GetFileTypeAndDuration(id + 1, type, subtype, duration);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(subtype, -1);
  EXPECT_EQ(duration, -1);
  Db().GetFileTypeAndDuration(id, type, subtype, duration);
  EXPECT_EQ(type, 11);
  EXPECT_EQ(subtype, 12);
  EXPECT_EQ(duration, 5000000000);
}

TEST_F(MaintenanceFiles, FoldersAppendedToTheList) {
  const int64_t id = AddFile(Row(10, "Song"));
  const int64_t a = AddFolder(32, 4, "A", 1, "/a/");
  const int64_t b = AddFolder(31, 6, "B");
  Link(id, b);
  Link(id, a);
  std::vector<int64_t> folders = {99};
  Db().GetFileFolders(id, folders);
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0], 99);
  std::sort(folders.begin() + 1, folders.end());
  EXPECT_EQ(folders, (std::vector<int64_t>{99, std::min(a, b), std::max(a, b)}));
}

TEST_F(MaintenanceFiles, RemotePlayerEntriesByFileOrDeviceZero) {
  Exec("INSERT INTO RemotePlayerFiles VALUES(1, 0, 0, 0), (1, 4, 0, 1), (2, 0, 0, 2), (3, 4, 0, 3)");
  Db().DeleteRemotePlayerFiles(1);
  EXPECT_EQ(Number("SELECT count(*) FROM RemotePlayerFiles WHERE FileID=1"), 0);
  Db().DeleteRemotePlayerFiles(0);
  EXPECT_EQ(Text("SELECT group_concat(FileID) FROM RemotePlayerFiles"), "3");
}

}  // namespace
