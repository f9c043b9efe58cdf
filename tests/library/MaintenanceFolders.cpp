// Writing folders back, deleting folders, unlinking and shuffling files, and
// the object id walk up the folder tree.
#include <algorithm>

#include "MaintenanceFixture.h"
#include "core/library/DBItemFolder.h"

namespace {

class MaintenanceFolders : public CMaintenanceTest {
protected:
  // A record with every editable field set to a recognisable value.
  static std::unique_ptr<CDBItemFolder> Edited(int64_t id, int type, int subtype) {
    auto folder = std::make_unique<CDBItemFolder>();
    CDBItemFolder& f = *folder;
    f.ID = id;
    f.Type = type;
    f.Subtype = subtype;
    f.Title = "T";
    f.SortTitle = "S";
    f.ThumbnailID = 9;
    f.Description = "D";
    f.Parental = 3;
    f.SortAttribute = 7;
    f.SortAscending = false;
    f.LimitType = 1;
    f.LimitValue = 50;
    f.FileExtensions = "mkv;";
    f.UpdateType = 2;
    f.UpdateFrequency = 6;
    f.ExtraData = 1252;
    f.Path = "/changed/";
    return folder;
  }
  std::string Columns(int64_t id) {
    return Text("SELECT Title||','||SortTitle||','||ThumbnailID||','||Description||','||Parental||','||"
                "SortAttribute||','||SortAscending||','||LimitType||','||LimitValue||','||"
                "ifnull(FileExtensions,'-')||','||ifnull(UpdateType,'-')||','||ifnull(UpdateFrequency,'-')||','||"
                "ifnull(ExtraData,'-')||','||Path FROM Folders WHERE ID=" + N(id));
  }
  std::vector<int64_t> Order(int64_t folder) {
    return Ids("SELECT FileID FROM FilesToFolders WHERE FolderID=" + N(folder) + " ORDER BY ROWID");
  }
};

// The columns written for each kind: Title .. ExtraData, then the path, which
// only a disk folder's update writes (its folders on disk may grow).
TEST_F(MaintenanceFolders, UpdateWritesTheColumnsOfTheKind) {
  struct {
    int type, subtype;
    const char* columns;
  } const kCases[] = {
      {30, 0, "T,S,9,D,3,7,0,0,0,-,-,-,-,/p/"},
      {31, 7, "T,S,9,D,3,7,0,0,0,-,-,-,-,/p/"},
      {31, 6, "T,S,9,D,3,7,0,1,50,-,-,-,-,/p/"},
      {32, 4, "T,S,9,D,3,19,1,0,0,mkv;,2,6,-,/changed/"},
      {33, 0, "T,S,9,D,3,7,0,0,0,-,2,6,1252,/p/"},
      {34, 0, "O,O,0,,0,19,1,0,0,-,-,-,-,/p/"},
  };
  int parent = 0;
  for (const auto& c : kCases) {
    const int64_t id = Db().InsertFolder(c.type, AddFolder(30, 0, "P" + std::to_string(++parent)), 0, 19, true,
                                         "O", "", c.subtype, 0, 0, "/p/");
    Exec("UPDATE Folders SET FileExtensions=NULL, UpdateType=NULL, UpdateFrequency=NULL, ExtraData=NULL, "
         "SortTitle='O', ThumbnailID=0, Parental=0 WHERE ID=" + N(id));
    Db().UpdateFolder(*Edited(id, c.type, c.subtype));
    EXPECT_EQ(Columns(id), c.columns) << c.type << "/" << c.subtype;
  }
}

TEST_F(MaintenanceFolders, DeleteWithoutFlagsKeepsTheFiles) {
  const int64_t disk = AddFolder(32, 4, "Disk", 1, "/d/");
  const int64_t child = AddFolder(32, 5, "Child", disk, "/d/c/");
  const int64_t file = AddFile(Row(10, "Only here"));
  Link(file, disk);
  Exec("INSERT INTO Criteria (FolderID, ParentID, Type) VALUES(" + N(disk) + ", 0, 1)");
  Db().DeleteFolder(disk, false, false);
  EXPECT_EQ(Number("SELECT count(*) FROM Folders WHERE ID=" + N(disk)), 0);
  EXPECT_EQ(Number("SELECT count(*) FROM Folders WHERE ID=" + N(child)), 1);
  EXPECT_EQ(Number("SELECT count(*) FROM Files WHERE ID=" + N(file)), 1);
  EXPECT_EQ(Number("SELECT count(*) FROM FilesToFolders WHERE FolderID=" + N(disk)), 0);
  EXPECT_EQ(Number("SELECT count(*) FROM Criteria WHERE FolderID=" + N(disk)), 0);
}

TEST_F(MaintenanceFolders, DeleteExclusiveKeepsFilesOfOtherDiskFolders) {
  const int64_t disk = AddFolder(32, 4, "Disk", 1, "/d/");
  const int64_t other = AddFolder(32, 4, "Other", 1, "/o/");
  const int64_t dynamic1 = AddFolder(31, 6, "Dyn1");
  const int64_t dynamic2 = AddFolder(31, 7, "Dyn2");
  const int64_t shared = AddFile(Row(10, "Shared"));
  const int64_t own = AddFile(Row(10, "Own"));
  const int64_t elsewhere = AddFile(Row(10, "Elsewhere"));
  Link(shared, disk);
  Link(shared, other);
  Link(own, disk);
  Link(own, dynamic1);
  Link(own, dynamic2);
  Link(elsewhere, other);
  Db().DeleteFolder(disk, true, false);
  EXPECT_EQ(Ids("SELECT ID FROM Files ORDER BY ID"), (std::vector<int64_t>{shared, elsewhere}));
  EXPECT_EQ(Number("SELECT count(*) FROM FilesToFolders WHERE FileID=" + N(own)), 0);

  Db().DeleteFolder(other, false, true);
  EXPECT_EQ(Number("SELECT count(*) FROM Files"), 0);
}

TEST_F(MaintenanceFolders, RemoveFileFromFolderAndExtraDataAndUpdateLast) {
  const int64_t list = AddFolder(33, 0, "List", 1, "/l.m3u");
  const int64_t a = AddFile(Row(10, "A"));
  const int64_t b = AddFile(Row(10, "B"));
  Link(a, list);
  Link(b, list);
  Db().RemoveFileFromFolder(a, list);
  EXPECT_EQ(Order(list), std::vector<int64_t>{b});
  Db().SetFolderExtraData(list, 1252);
  Db().SetFolderUpdateLast(list, 45123.5);
  EXPECT_EQ(Text("SELECT ExtraData||','||UpdateLast FROM Folders WHERE ID=" + N(list)), "1252,45123.5");
}

TEST_F(MaintenanceFolders, ShuffleKeepsTheSameLinksInANewOrder) {
  const int64_t folder = AddFolder(31, 6, "Mix");
  const int64_t other = AddFolder(31, 6, "Other");
  std::vector<int64_t> files;
  for (int i = 0; i < 30; ++i) {
    files.push_back(AddFile(Row(10, "F" + std::to_string(i))));
    Link(files.back(), folder);
  }
  Link(files[0], other);
  bool changed = false;
  for (int round = 0; round < 5 && !changed; ++round) {
    Db().ShuffleFolderFiles(folder);
    std::vector<int64_t> order = Order(folder);
    changed = order != files;
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, files);
  }
  EXPECT_TRUE(changed);  // 30! orders: five equal draws do not happen
  EXPECT_EQ(Order(other), std::vector<int64_t>{files[0]});
}

TEST_F(MaintenanceFolders, ShuffleOfOneOrNoFile) {
  const int64_t empty = AddFolder(31, 6, "Empty");
  const int64_t single = AddFolder(31, 6, "Single");
  const int64_t file = AddFile(Row(10, "F"));
  Link(file, single);
  Db().ShuffleFolderFiles(empty);
  Db().ShuffleFolderFiles(single);
  EXPECT_TRUE(Order(empty).empty());
  EXPECT_EQ(Order(single), std::vector<int64_t>{file});
  EXPECT_FALSE(Logged("Unable to shuffle"));
}

// An insert that fails half-way leaves the old order, never an empty folder.
TEST_F(MaintenanceFolders, FailedShuffleKeepsTheOldOrder) {
  const int64_t folder = AddFolder(31, 6, "Mix");
  std::vector<int64_t> files;
  for (int i = 0; i < 10; ++i) {
    files.push_back(AddFile(Row(10, "F" + std::to_string(i))));
    Link(files.back(), folder);
  }
  Exec("CREATE TEMP TRIGGER FailShuffle BEFORE INSERT ON FilesToFolders WHEN NEW.FileID=" + N(files[4]) +
       " BEGIN SELECT RAISE(ABORT, 'no'); END");
  Db().ShuffleFolderFiles(folder);
  EXPECT_EQ(Order(folder), files);
  EXPECT_TRUE(Logged("Unable to shuffle folder: " + N(folder), LOG_SEVERE));
  EXPECT_TRUE(sqlite3_get_autocommit(m_db));
  Exec("DROP TRIGGER FailShuffle");

  // Inside the caller's transaction the shuffle is a savepoint of it.
  Exec("BEGIN");
  Db().ShuffleFolderFiles(folder);
  Exec("ROLLBACK");
  EXPECT_EQ(Order(folder), files);
}

TEST_F(MaintenanceFolders, ObjectIdWalksUpToTheRoot) {
  const int64_t top = AddFolder(30, 0, "Top");
  const int64_t middle = AddFolder(31, 7, "Middle", top);
  const int64_t leaf = AddFolder(32, 5, "Leaf", middle);
  std::string id = "stale";
  Db().GetFolderObjectID(leaf, id);
  EXPECT_EQ(id, "0I" + N(top) + "I30I" + N(middle) + "I31I" + N(leaf) + "I32");
  for (int64_t root : {1, 0, -1}) {
    Db().GetFolderObjectID(root, id);
    EXPECT_EQ(id, "0");
  }
  Exec("UPDATE Folders SET ParentID=9999 WHERE ID=" + N(top));
  Db().GetFolderObjectID(leaf, id);
  EXPECT_EQ(id, "0I" + N(top) + "I30I" + N(middle) + "I31I" + N(leaf) + "I32");
}

TEST_F(MaintenanceFolders, ObjectIdStopsAtAParentLoop) {
  const int64_t a = AddFolder(30, 0, "A");
  const int64_t b = AddFolder(31, 7, "B", a);
  Exec("UPDATE Folders SET ParentID=" + N(b) + " WHERE ID=" + N(a));
  std::string id;
  Db().GetFolderObjectID(b, id);
  EXPECT_EQ(id, "0I" + N(a) + "I30I" + N(b) + "I31");
  EXPECT_TRUE(Logged("Folder parent loop at folder: " + N(b), LOG_SEVERE));

  const int64_t self = AddFolder(30, 0, "Self");
  Exec("UPDATE Folders SET ParentID=" + N(self) + " WHERE ID=" + N(self));
  Db().GetFolderObjectID(self, id);
  EXPECT_EQ(id, "0I" + N(self) + "I30");
}

}  // namespace

namespace {

TEST_F(MaintenanceFolders, MediaRootsAndFlatFoldersLookedUp) {
  const int64_t videos = Db().GetFolderIDBySubtype(1);
  EXPECT_GT(videos, 1);
  EXPECT_EQ(Text("SELECT Title FROM Folders WHERE ID=" + N(videos)), "My Videos");
  const int64_t flat = AddFolder(31, 6, "Flat");
  EXPECT_TRUE(Db().IsFlatDynamicFolder(flat));
  EXPECT_FALSE(Db().IsFlatDynamicFolder(AddFolder(31, 7, "Grouping")));
  EXPECT_FALSE(Db().IsFlatDynamicFolder(videos));
  Exec("DELETE FROM Folders WHERE Subtype IN (1, 2, 3)");
  for (int subtype : {1, 2, 3}) EXPECT_EQ(Db().GetFolderIDBySubtype(subtype), 0) << subtype;
}

}  // namespace
