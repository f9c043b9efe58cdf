// A thread that keeps its connection sees what another thread's connection
// committed: loading a file by ID and by path, and a browse page. Nothing the
// loads run is left busy on the connection (a busy statement pins the snapshot).
#include <functional>
#include <thread>

#include "library/LibraryFixture.h"

#include "core/library/DBMetadata.h"
#include "core/library/ItemTypes.h"

namespace {

class CrossConnectionReads : public CLibraryFixture {
protected:
  // Sets the title on a connection of another thread, committed when this returns.
  void RetitleElsewhere(int64_t id, const std::string& title) {
    bool done = false;
    std::thread writer([&] {
      CDB* db = CDB::GetDB(true);
      if (!db || !db->IsOpen()) return;
      CDBStatement st(db->Handle(), "UPDATE Files SET Title=?1, SortTitle=?1 WHERE ID=?2");
      st.BindText(1, title);
      st.BindInt64(2, id);
      done = st.Step() == SQLITE_DONE;
      st.Finalize();
      CDB::CloseDB(false);
    });
    writer.join();
    ASSERT_TRUE(done);
  }
  // Names the statements left running on the test thread's connection.
  std::string BusyStatements() {
    std::string busy;
    for (sqlite3_stmt* st = sqlite3_next_stmt(m_db->Handle(), nullptr); st; st = sqlite3_next_stmt(m_db->Handle(), st))
      if (sqlite3_stmt_busy(st)) busy += std::string(sqlite3_sql(st)) + "\n";
    return busy;
  }

  std::string ById(int64_t id) {
    std::unique_ptr<CDBItemFile> file;
    EXPECT_TRUE(m_db->GetItemFile(id, file));
    return file ? file->Title : "";
  }
  std::string ByPath(const std::string& path) {
    std::unique_ptr<CDBItemFile> file;
    EXPECT_TRUE(m_db->GetItemFile(std::string_view(path), file));
    return file ? file->Title : "";
  }
  std::string Browsed(int64_t folder) {
    CDB::FolderList folders;
    CDB::FileList files;
    uint32_t total = 0;
    m_db->GetItemsChildren(folder, folders, files, total, 0, 10, nullptr);
    return files.size() == 1 ? files[0]->Title : "";
  }
};

TEST_F(CrossConnectionReads, KeptConnectionSeesAnotherThreadsCommit) {
  const int64_t album = AddFolder(vxm::kTypeContainer, 1, "Album");
  const std::string path = "/media/album/song.mp3";
  const int64_t id = AddFile(vxm::kTypeMusic, "Old", 0, 0, path);
  Link(id, album);
  AddStream(id, 10, "mp3");
  AddMetadata(id, kMetadataArtist, "Artist");
  using Reader = std::function<std::string()>;
  const std::pair<const char*, Reader> readers[] = {
      {"by id", [&] { return ById(id); }},
      {"by path", [&] { return ByPath(path); }},
      {"browse", [&] { return Browsed(album); }},
  };
  int round = 0;
  for (const auto& [name, read] : readers) {
    // Every reader runs before and after the commit, so each is read warm.
    for (const auto& [other, warm] : readers) warm();
    EXPECT_EQ(BusyStatements(), "") << name;
    EXPECT_TRUE(sqlite3_get_autocommit(m_db->Handle())) << name;
    const std::string title = "New " + std::to_string(++round);
    RetitleElsewhere(id, title);
    EXPECT_EQ(read(), title) << name;
    for (const auto& [other, again] : readers) EXPECT_EQ(again(), title) << name << " then " << other;
  }
}

}  // namespace
