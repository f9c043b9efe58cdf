// The kept folder orders and counts: pages equal SQLite's own ordering, and
// commits on this connection, on another thread's connection and in another
// process are seen at once.
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "core/library/FolderOrderCache.h"
#include "core/library/ItemTypes.h"
#include "library/LibraryFixture.h"

namespace {

class FolderOrderCacheTest : public CLibraryFixture {
protected:
  // A folder (title order) with `count` files titled "T <n>" for n in a shuffled order.
  int64_t MakeFolder(int count) {
    const int64_t folder = AddFolder(vxm::kTypeContainer, 1, "Folder", 0, 0, "", 19);
    for (int i = 0; i < count; ++i) Link(AddFile(vxm::kTypeMusic, "T " + std::to_string((i * 7) % count)), folder);
    return folder;
  }

  // The folder's titles as SQLite orders them.
  std::vector<std::string> SqlOrder(int64_t folder) {
    CDBStatement st(m_db->Handle(),
                    "SELECT Title FROM FilesToFolders AS L CROSS JOIN Files ON Files.ID=L.FileID WHERE L.FolderID=?1 "
                    "ORDER BY TrackOrder, lower(SortTitle) COLLATE DBNaturalSort ASC");
    st.BindInt64(1, folder);
    std::vector<std::string> titles;
    while (st.Step() == SQLITE_ROW) titles.push_back(st.ColumnText(0));
    return titles;
  }

  // Every page of `size`, joined, with the total the children listing reports.
  std::vector<std::string> Paged(int64_t folder, uint32_t size, uint32_t& total) {
    std::vector<std::string> titles;
    for (uint32_t offset = 0;; offset += size) {
      CDB::FolderList folders;
      CDB::FileList files;
      m_db->GetItemsChildren(folder, folders, files, total, offset, size, nullptr);
      for (const auto& title : Titles(files)) titles.push_back(title);
      if (files.size() < size) break;
    }
    return titles;
  }

  void ExpectListing(int64_t folder, const std::string& when) {
    uint32_t total = 0;
    const std::vector<std::string> expected = SqlOrder(folder);
    EXPECT_EQ(Paged(folder, 7, total), expected) << when;
    EXPECT_EQ(total, expected.size()) << when;
  }

  std::string Path() { return sqlite3_db_filename(m_db->Handle(), "main"); }
};

TEST_F(FolderOrderCacheTest, PagesFollowChangesOnThisConnection) {
  const int64_t folder = MakeFolder(40);
  ExpectListing(folder, "first listing");
  EXPECT_GT(CFolderOrderCache::Size(), 0u);
  ExpectListing(folder, "from the cache");
  Link(AddFile(vxm::kTypeMusic, "T 3a"), folder);
  ExpectListing(folder, "after an insert");
  Exec("DELETE FROM FilesToFolders WHERE FileID=(SELECT ID FROM Files WHERE Title='T 10')");
  ExpectListing(folder, "after a delete");
  Exec("UPDATE Files SET Title='A first', SortTitle='A first' WHERE Title='T 39'");
  ExpectListing(folder, "after a retitle");
  // Inside a transaction the uncommitted change is listed and nothing is kept.
  ASSERT_TRUE(m_db->BeginTransaction());
  Exec("UPDATE Files SET SortTitle='ZZ' WHERE Title='T 0'");
  ExpectListing(folder, "inside a transaction");
  m_db->RollbackTransaction();
  ExpectListing(folder, "after the rollback");
}

TEST_F(FolderOrderCacheTest, AnotherThreadsCommitIsSeen) {
  const int64_t folder = MakeFolder(20);
  ExpectListing(folder, "before");
  std::thread writer([] {
    CDB* db = CDB::GetDB(true);
    ASSERT_TRUE(db && db->IsOpen());
    CDBFuncs::SQLExecute(db->Handle(), "UPDATE Files SET SortTitle='0 first' WHERE Title='T 19'");
    CDB::CloseDB(false);
  });
  writer.join();
  ExpectListing(folder, "after the other thread's retitle");
  EXPECT_EQ(SqlOrder(folder).front(), "T 19");
}

TEST_F(FolderOrderCacheTest, AnotherProcessCommitIsSeen) {
  const int64_t folder = MakeFolder(20);
  ExpectListing(folder, "before");
  const std::string path = Path();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db, 5000);
      rc = sqlite3_exec(db, "DELETE FROM FilesToFolders WHERE FileID=(SELECT ID FROM Files WHERE Title='T 5')",
                        nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    _exit(rc == SQLITE_OK ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectListing(folder, "after the other process's delete");
  EXPECT_EQ(SqlOrder(folder).size(), 19u);
}

// Threads listing beside a writer always get the whole folder, and the first
// listing after the writer ends is current.
TEST_F(FolderOrderCacheTest, ListersBesideAWriter) {
  const int64_t folder = MakeFolder(20);
  ExpectListing(folder, "before");
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([folder] {
      CDB* db = CDB::GetDB(true);
      ASSERT_TRUE(db && db->IsOpen());
      for (int i = 0; i < 30; ++i) {
        CDB::FolderList folders;
        CDB::FileList files;
        uint32_t total = 0;
        db->GetItemsChildren(folder, folders, files, total, 0, 50, nullptr);
        EXPECT_EQ(files.size(), 20u);
        EXPECT_EQ(total, 20u);
      }
      CDB::CloseDB(false);
    });
  threads.emplace_back([] {
    CDB* db = CDB::GetDB(true);
    ASSERT_TRUE(db && db->IsOpen());
    for (int i = 0; i < 30; ++i) {
      const std::string sql = "UPDATE Files SET SortTitle='" + std::to_string(i) + "', PlayCount=" +
                              std::to_string(i) + " WHERE Title='T " + std::to_string(i % 20) + "'";
      CDBFuncs::SQLExecute(db->Handle(), sql.c_str());
    }
    CDB::CloseDB(false);
  });
  for (auto& thread : threads) thread.join();
  ExpectListing(folder, "after the writer");
}

}  // namespace
