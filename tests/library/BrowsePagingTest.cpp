// Paging through a folder's children: folders before files, offsets shifted
// by the folders a page skipped, parental limits, flat dynamic folders, and
// the same-path check.
#include "library/LibraryFixture.h"

#include "core/library/CriteriaCodes.h"
#include "core/library/DBCriteriaQuery.h"
#include "core/library/ItemTypes.h"

namespace {

class BrowsePagingTest : public CLibraryFixture {
protected:
  // A container under the root with 3 child folders "Sub 1".."Sub 3" and the
  // files "Track 1".."Track 10" (natural order; added in reverse).
  int64_t MakeAlbum() {
    const int64_t album = AddFolder(vxm::kTypeContainer, 1, "Album");
    for (int i = 1; i <= 3; ++i) AddFolder(vxm::kTypeContainer, album, "Sub " + std::to_string(i));
    for (int i = 10; i >= 1; --i) Link(AddFile(vxm::kTypeMusic, "Track " + std::to_string(i)), album);
    return album;
  }
  static std::vector<std::string> Tracks(int first, int last) {
    std::vector<std::string> titles;
    for (int i = first; i <= last; ++i) titles.push_back("Track " + std::to_string(i));
    return titles;
  }
};

TEST_F(BrowsePagingTest, FoldersFirstThenFiles) {
  const int64_t album = MakeAlbum();
  struct SCase {
    uint32_t offset, count;
    size_t folders;
    std::vector<std::string> files;
  };
  const SCase cases[] = {
      {0, 5, 3, Tracks(1, 2)},   {5, 5, 0, Tracks(3, 7)},  {0, 0, 3, Tracks(1, 10)},
      {2, 3, 1, Tracks(1, 2)},   {12, 5, 0, Tracks(10, 10)}, {13, 5, 0, {}},
      {3, 0, 0, Tracks(1, 10)},  {100, 5, 0, {}},
  };
  for (const SCase& c : cases) {
    CDB::FolderList folders;
    CDB::FileList files;
    uint32_t total = 0;
    m_db->GetItemsChildren(album, folders, files, total, c.offset, c.count, nullptr);
    EXPECT_EQ(total, 13u) << c.offset << "/" << c.count;
    EXPECT_EQ(folders.size(), c.folders) << c.offset << "/" << c.count;
    EXPECT_EQ(Titles(files), c.files) << c.offset << "/" << c.count;
  }
}

TEST_F(BrowsePagingTest, ListedFilesCarryStreamsAndMetadata) {
  const int64_t album = AddFolder(vxm::kTypeContainer, 1, "Album");
  for (int i = 1; i <= 3; ++i) {
    const int64_t id = AddFile(vxm::kTypeMusic, "Song " + std::to_string(i));
    Link(id, album);
    AddStream(id, 10, "codec " + std::to_string(i));
    AddMetadata(id, kMetadataArtist, "Artist " + std::to_string(i));
    AddMetadata(id, kMetadataArtist, "Shared");
    AddMetadata(id, kMetadataAlbum, "Album");
  }
  CDB::FileList files;
  m_db->GetItemsFiles(album, files, 0, 0, nullptr, false);
  ASSERT_EQ(files.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const CDBItemFile& file = *files[i];
    ASSERT_EQ(file.AudioStreams.size(), 1u);
    EXPECT_EQ(file.AudioStreams[0]->Codec, "codec " + std::to_string(i + 1));
    // Values come in Metadata row order; "Shared" was stored with the first song.
    std::vector<std::string> artists;
    for (const auto& artist : file.Artists) artists.push_back(artist->Data);
    const std::string own = "Artist " + std::to_string(i + 1);
    const std::vector<std::string> expected =
        i == 0 ? std::vector<std::string>{own, "Shared"} : std::vector<std::string>{"Shared", own};
    EXPECT_EQ(artists, expected);
    EXPECT_EQ(file.AlbumName, "Album");
  }
}

TEST_F(BrowsePagingTest, ParentalLevelFiltersCountsAndRows) {
  const int64_t folder = AddFolder(vxm::kTypeContainer, 1, "Mixed");
  AddFolder(vxm::kTypeContainer, folder, "Kids", 0, 1);
  AddFolder(vxm::kTypeContainer, folder, "Adults", 0, 5);
  for (int parental : {0, 1, 3, 4, 6}) Link(AddFile(vxm::kTypeVideo, "Film " + std::to_string(parental), parental), folder);
  Link(AddFile(vxm::kTypeVideo, "Unrated", -1), folder);

  const CDBDevice level3 = Device(3);
  CDB::FolderList folders;
  CDB::FileList files;
  uint32_t total = 0;
  m_db->GetItemsChildren(folder, folders, files, total, 0, 0, &level3);
  EXPECT_EQ(total, 5u);  // "Kids" and the films 0, 1, 3 and the unrated one
  EXPECT_EQ(Titles(folders), std::vector<std::string>{"Kids"});
  EXPECT_EQ(Titles(files), (std::vector<std::string>{"Film 0", "Film 1", "Film 3", "Unrated"}));

  // The folder's own counts do not filter.
  std::unique_ptr<CDBItemFolder> loaded;
  ASSERT_TRUE(m_db->GetItemFolder(folder, loaded, true, &level3));
  EXPECT_EQ(loaded->ChildFolderCount, 2);
  EXPECT_EQ(loaded->ChildFileCount, 6);

  CDB::FolderList unlimitedFolders;
  CDB::FileList unlimitedFiles;
  m_db->GetItemsChildren(folder, unlimitedFolders, unlimitedFiles, total, 0, 0, nullptr);
  EXPECT_EQ(total, 8u);
}

TEST_F(BrowsePagingTest, FlatDynamicFolderPagesThroughItsStatement) {
  const int64_t flat = Int("SELECT FolderID FROM Criteria c JOIN Folders f ON f.ID=c.FolderID WHERE f.Subtype=6 "
                           "AND c.Type=1 AND c.Operand=1 AND c.Value=10 AND f.LimitType=0 LIMIT 1");
  ASSERT_GT(flat, 0);
  for (int i = 0; i < 120; ++i) AddFile(vxm::kTypeMusic, "Song " + std::to_string(i));

  // Pages stay inside the folder's limit, which its total counts; a count of
  // 0 lists every row from the offset on.
  struct SCase {
    int limit;
    uint32_t offset, count;
    size_t expected;
  };
  const SCase cases[] = {
      {100, 0, 0, 100}, {100, 0, 20, 20}, {100, 90, 20, 10}, {100, 110, 20, 0},
      {100, 0, 150, 100}, {100, 95, 0, 5}, {100, 50, 100, 50}, {0, 100, 0, 20},
      {0, 110, 20, 10},
  };
  for (const SCase& c : cases) {
    Exec("UPDATE Folders SET LimitType=" + std::to_string(c.limit ? 1 : 0) + ", LimitValue=" +
         std::to_string(c.limit) + " WHERE ID=" + std::to_string(flat));
    CDB::FolderList folders;
    CDB::FileList files;
    uint32_t total = 0;
    m_db->GetItemsChildren(flat, folders, files, total, c.offset, c.count, nullptr);
    EXPECT_EQ(total, c.limit ? 100u : 120u);
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(files.size(), c.expected) << c.limit << ": " << c.offset << "/" << c.count;
  }
}

TEST_F(BrowsePagingTest, SamePathsAreListedOnce) {
  const int64_t parent = AddFolder(vxm::kTypeContainer, 1, "Disks");
  AddFolder(vxm::kTypeDiskFolder, parent, "Second", 4, 0, "/srv/MEDIA/");
  // An entry with the same path and an ID above 0 keeps the folder out; paths
  // compare exactly, and an equal entry with ID 0 does not count.
  const struct {
    const char* path;
    int64_t id;
    size_t listed;
  } cases[] = {{"/srv/MEDIA/", 7, 1}, {"/srv/MEDIA/", 0, 2}, {"/srv/media/", 7, 2}};
  for (const auto& c : cases) {
    CDB::FolderList folders;
    auto listed = std::make_unique<CDBItemFolder>();
    listed->ID = c.id;
    listed->Path = c.path;
    folders.push_back(std::move(listed));
    m_db->GetItemsFolders(parent, folders, 0, 0, nullptr, true);
    EXPECT_EQ(folders.size(), c.listed) << c.path << " " << c.id;
  }
}

// Files whose sort keys are all equal come in ascending ID, as the statement
// of the folder's order run on Files gives them, whatever the link order and
// after a shuffle.
TEST_F(BrowsePagingTest, EqualKeysComeInFileOrder) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(AddFile(vxm::kTypeMusic, "Same", 0, 4));
  Exec("UPDATE Files SET Rating=3, Year=2000");
  auto designed = [this](int64_t folderId, uint32_t offset, uint32_t count) {
    std::unique_ptr<CDBItemFolder> folder;
    EXPECT_TRUE(m_db->GetItemFolder(folderId, folder, false, nullptr));
    CDBCriteriaQuery order;
    CDBFuncs::GetOrderBy(false, order, *folder);
    const std::string sql = "SELECT * FROM Files WHERE Files.ID IN (SELECT FileID FROM FilesToFolders WHERE "
                            "FilesToFolders.FolderID=?1) " + order.Condition + " " + order.Text + " LIMIT ?3 OFFSET ?2";
    CDBStatement st(m_db->Handle(), sql.c_str());
    st.BindInt64(1, folderId);
    st.BindInt64(2, offset);
    st.BindInt64(3, count == 0 ? -1 : static_cast<int64_t>(count));
    std::vector<int64_t> rows;
    while (st.Step() == SQLITE_ROW) rows.push_back(st.ColumnInt64(0));
    return rows;
  };
  auto listed = [this](int64_t folderId, uint32_t offset, uint32_t count) {
    CDB::FileList files;
    m_db->GetItemsFiles(folderId, files, offset, count, nullptr, false);
    std::vector<int64_t> rows;
    for (const auto& file : files) rows.push_back(file->ID);
    return rows;
  };
  const int sorts[] = {vxm::kCriteriaRanking, vxm::kCriteriaYear, vxm::kCriteriaTrack, vxm::kCriteriaTitle, 0};
  for (int sort : sorts) {
    const int64_t folder = AddFolder(vxm::kTypeContainer, 1, "Sorted " + std::to_string(sort), 0, 0, "", sort);
    for (size_t i : {3, 0, 5, 1, 4, 2}) Link(ids[i], folder);
    for (bool shuffled : {false, true}) {
      if (shuffled) m_db->ShuffleFolderFiles(folder);
      EXPECT_EQ(listed(folder, 0, 0), ids) << sort;
      EXPECT_EQ(designed(folder, 0, 0), ids) << sort;
      for (uint32_t offset : {0u, 2u, 4u}) EXPECT_EQ(listed(folder, offset, 2), designed(folder, offset, 2)) << sort;
    }
  }
}

TEST_F(BrowsePagingTest, MissingParentIsLogged) {
  CDB::FolderList folders;
  CDB::FileList files;
  EXPECT_EQ(m_db->GetItemsFolders(424242, folders, 0, 0, nullptr, false), 0u);
  EXPECT_TRUE(Logged("Folder not found: 424242", 600));
  EXPECT_EQ(m_db->GetItemsFiles(int64_t{424243}, files, 0, 0, nullptr, false), 0u);
  EXPECT_TRUE(Logged("Folder not found: 424243", 600));
}

TEST_F(BrowsePagingTest, FolderSortOrdersFiles) {
  const int64_t folder = AddFolder(vxm::kTypeContainer, 1, "By size", 0, 0, "", 11);  // sort by size
  for (int i = 1; i <= 3; ++i) {
    const int64_t id = AddFile(vxm::kTypeMusic, "S" + std::to_string(i));
    Exec("UPDATE Files SET FileSize=" + std::to_string(100 - i) + " WHERE ID=" + std::to_string(id));
    Link(id, folder);
  }
  CDB::FileList files;
  m_db->GetItemsFiles(folder, files, 0, 0, nullptr, false);
  EXPECT_EQ(Titles(files), (std::vector<std::string>{"S3", "S2", "S1"}));
}

}  // namespace
