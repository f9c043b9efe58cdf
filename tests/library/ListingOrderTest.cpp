// The kept order of the listings of every file of a kind ("All Music Files"
// and the well-known "4"): each page is the page the listing's own statement
// gives with that LIMIT and OFFSET, at every parental level, and the first
// listing after a file is added, removed or retitled shows the change.
#include <algorithm>
#include <thread>

#include "core/library/FolderOrderCache.h"
#include "core/library/ItemTypes.h"
#include "library/LibraryFixture.h"

namespace {

constexpr uint32_t kPage = 50;

class ListingOrderTest : public CLibraryFixture {
protected:
  void SetUp() override {
    CLibraryFixture::SetUp();
    if (HasFatalFailure()) return;
    m_allMusic = Int("SELECT ID FROM Folders WHERE Title='All Music Files' AND Type=31 AND Subtype=6");
    ASSERT_GT(m_allMusic, 0);
    m_folders.push_back(m_allMusic);
    // Equal natural keys in several spellings (case, leading zeros, NULL and
    // empty titles), numbers, accents; parental values 0..4 and NULL; other
    // kinds between them.
    const char* stems[] = {"Song", "song", "a007", "a7", "B", "", "Ä", "á", "x10", "x9", "Zed 2", "zed 02"};
    Exec("BEGIN");
    for (int i = 0; i < 700; ++i) {
      const std::string title = std::string(stems[(i * 7) % 12]) + (i % 3 ? std::to_string(i % 40) : "");
      const int64_t id = AddFile(i % 11 == 5 ? vxm::kTypeVideo : vxm::kTypeMusic, title, i % 13 == 0 ? -1 : i % 5);
      if (i % 97 == 0) Exec("UPDATE Files SET SortTitle=NULL WHERE ID=" + std::to_string(id));
    }
    Exec("COMMIT");
  }

  // The IDs of one page of `sql` (the listing's statement; its LIMIT and
  // OFFSET parameters are ?`limitIndex` and ?`offsetIndex`).
  std::vector<int64_t> StatementPage(const std::string& sql, int limitIndex, int offsetIndex, uint32_t start,
                                     int64_t count, int level) {
    CDBStatement st(m_db->Handle(), sql.c_str());
    EXPECT_TRUE(st.IsPrepared()) << sql;
    if (level > 0 && sqlite3_bind_parameter_index(st.Get(), "?2")) st.BindInt(2, level);
    st.BindInt64(limitIndex, count);
    st.BindInt64(offsetIndex, start);
    std::vector<int64_t> ids;
    while (st.Step() == SQLITE_ROW) ids.push_back(st.ColumnInt64(0));
    return ids;
  }

  // A flat folder's page as its own SELECT text of the level gives it, within
  // the folder's limit, and the folder's total as its COUNT text gives it.
  std::vector<int64_t> FolderStatementPage(int64_t id, uint32_t start, int level, int64_t& total) {
    std::unique_ptr<CDBItemFolder> folder;
    EXPECT_TRUE(m_db->GetItemFolder(id, folder, false, nullptr) && folder);
    if (!folder) return {};
    total = Int(folder->CountSQL[level]);
    int64_t count = kPage;
    if (folder->LimitType != 0 && folder->LimitValue > 0)
      count = std::min<int64_t>(count, int64_t{folder->LimitValue} - start);
    if (count <= 0) return {};
    return StatementPage(folder->SelectSQL[level] + " LIMIT ?1 OFFSET ?2", 1, 2, start, count, 0);
  }

  // The well-known music listing's statement.
  std::vector<int64_t> MusicStatementPage(uint32_t start, int level) {
    return StatementPage(level > 0 ? "SELECT * FROM Files WHERE Files.Type=10 AND Files.Parental<=?2 ORDER BY "
                                     "lower(SortTitle) COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3"
                                   : "SELECT * FROM Files WHERE Files.Type=10 ORDER BY lower(SortTitle) COLLATE "
                                     "DBNaturalSort ASC LIMIT ?4 OFFSET ?3",
                         4, 3, start, kPage, level);
  }

  static std::vector<int64_t> Ids(const CDB::FileList& files) {
    std::vector<int64_t> ids;
    for (const auto& file : files) ids.push_back(file->ID);
    return ids;
  }

  // Every page (and one past the end) of the listings against their statements.
  void ExpectPages(int level, const std::string& when) {
    const CDBDevice device = Device(level);
    const int64_t music = Int(level > 0 ? "SELECT COUNT(*) FROM Files WHERE Type=10 AND (Parental<=" +
                                              std::to_string(level) + " OR Parental IS NULL)"
                                        : "SELECT COUNT(*) FROM Files WHERE Type=10");
    for (uint32_t start = 0; start <= music; start += kPage) {
      const std::string at = when + ", level " + std::to_string(level) + ", from " + std::to_string(start);
      for (const int64_t folder : m_folders) {
        CDB::FolderList folders;
        CDB::FileList files;
        uint32_t total = 0;
        m_db->GetItemsChildren(folder, folders, files, total, start, kPage, &device);
        int64_t expectedTotal = -1;
        EXPECT_EQ(Ids(files), FolderStatementPage(folder, start, level, expectedTotal)) << at << ", folder " << folder;
        EXPECT_EQ(total, expectedTotal) << at << ", folder " << folder;
      }
      CDB::FolderList containers;
      CDB::FileList files;
      uint32_t total = 0;
      std::string upnpClass;
      m_db->GetItems("4", containers, files, total, start, kPage, &device, 0, upnpClass, "");
      EXPECT_EQ(Ids(files), MusicStatementPage(start, level)) << at;
      // The well-known listing's parental form leaves out files without a rating.
      EXPECT_EQ(total, Int(level > 0 ? "SELECT COUNT(*) FROM Files WHERE Type=10 AND Parental<=" +
                                           std::to_string(level)
                                     : "SELECT COUNT(*) FROM Files WHERE Type=10")) << at;
    }
  }

  int64_t m_allMusic = 0;
  std::vector<int64_t> m_folders;  // flat folders listed, All Music Files first
};

TEST_F(ListingOrderTest, PagesAreTheStatementsPagesAtEveryLevel) {
  // Rows of two kinds may reach the sort in kind order rather than ID order:
  // equal titles keep whatever order the statement gives them.
  const int64_t twoKinds =
      m_db->InsertFolder(vxm::kTypeDynamicFolder, 1, 0, 19, true, "Videos or music", "", 6, 0, 0, "");
  ASSERT_GT(twoKinds, 0);
  Exec("INSERT INTO Criteria VALUES(NULL," + std::to_string(twoKinds) + ",0,1,1,11,2,0,0)");
  Exec("INSERT INTO Criteria VALUES(NULL," + std::to_string(twoKinds) + ",0,1,1,10,0,0,0)");
  m_folders.push_back(twoKinds);
  // The newest 100 songs: every date added is equal here, the limit cuts ties.
  const int64_t newest = Int("SELECT FolderID FROM Criteria c JOIN Folders f ON f.ID=c.FolderID WHERE f.Subtype=6 "
                             "AND c.Type=1 AND c.Value=10 AND f.LimitType=1 AND f.SortAttribute=17");
  ASSERT_GT(newest, 0);
  m_folders.push_back(newest);
  for (const int level : {0, 3, 3}) ExpectPages(level, "listing");  // the last round from what was kept
  EXPECT_GT(CFolderOrderCache::Size(), 0u);
  // A limited client never sees a file rated above its level, from the cache either.
  const CDBDevice limited = Device(3);
  CDB::FolderList folders;
  CDB::FileList files;
  uint32_t total = 0;
  m_db->GetItemsChildren(m_allMusic, folders, files, total, 0, 0, &limited);
  ASSERT_EQ(files.size(), total);
  for (const auto& file : files) EXPECT_LE(file->Parental, 3) << file->Title;
}

TEST_F(ListingOrderTest, ChangesAreListedAtOnce) {
  ExpectPages(0, "before");
  const int64_t added = AddFile(vxm::kTypeMusic, "!first", 0);
  ExpectPages(0, "after an insert");
  Exec("DELETE FROM Files WHERE ID=" + std::to_string(added));
  ExpectPages(0, "after a delete");
  Exec("UPDATE Files SET SortTitle='zzz last' WHERE ID=(SELECT MIN(ID) FROM Files WHERE Type=10)");
  ExpectPages(0, "after a retitle");
  Exec("UPDATE Files SET Parental=7 WHERE ID=(SELECT MAX(ID) FROM Files WHERE Type=10)");
  ExpectPages(3, "after a new rating");
  std::thread writer([] {
    CDB* db = CDB::GetDB(true);
    ASSERT_TRUE(db && db->IsOpen());
    CDBFuncs::SQLExecute(db->Handle(),
                         "UPDATE Files SET SortTitle='0' WHERE ID=(SELECT MAX(ID) FROM Files WHERE Type=10)");
    CDB::CloseDB(false);
  });
  writer.join();
  ExpectPages(0, "after another thread's retitle");
}

}  // namespace
