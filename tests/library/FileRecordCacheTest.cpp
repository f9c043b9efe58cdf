// The kept file records: a page always equals a fresh load of its files,
// whatever changed on this connection, inside a transaction, on another
// thread's connection or in another process.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "core/db/DBFuncs.h"
#include "core/library/DBFileBatch.h"
#include "core/library/FileRecordCache.h"
#include "core/library/ItemTypes.h"
#include "library/LibraryFixture.h"

namespace {

// The values a listing shows of a file, streams and metadata included.
std::string Describe(const CDBItemFile& file) {
  std::string text = std::to_string(file.ID) + "|" + file.Title + "|" + file.Path + "|" +
                     std::to_string(file.PlayCount) + "|" + file.AlbumName + "|" + file.ExtensionName;
  for (const auto* list : {&file.AudioStreams, &file.VideoStreams, &file.SubtitleStreams})
    for (const auto& stream : *list) text += "|s" + std::to_string(stream->Type) + ":" + stream->Codec;
  for (const auto* list : {&file.Genres, &file.Artists, &file.AlbumArtists, &file.Creators, &file.Studios})
    for (const auto& value : *list) text += "|m" + std::to_string(value->DataType) + ":" + value->Data;
  return text;
}

class FileRecordCacheTest : public CLibraryFixture {
protected:
  int64_t MakeFolder(int count) {
    const int64_t folder = AddFolder(vxm::kTypeContainer, 1, "Folder", 0, 0, "", 19);
    for (int i = 0; i < count; ++i) {
      const int64_t file = AddFile(vxm::kTypeMusic, "T " + std::to_string(i));
      AddStream(file, 10, "mp3");
      AddMetadata(file, kMetadataGenre, "Genre " + std::to_string(i % 3));
      AddMetadata(file, kMetadataAlbum, "Album " + std::to_string(i % 2));
      Link(file, folder);
    }
    return folder;
  }

  // The folder's files as the paged listing gives them: copies, or with
  // CDB::SharedFileList the kept records shared.
  template <class List = CDB::FileList>
  std::vector<std::string> Listed(int64_t folder) {
    CDB::FolderList folders;
    List files;
    uint32_t total = 0;
    m_db->GetItemsChildren(folder, folders, files, total, 0, 50, nullptr);
    std::vector<std::string> out;
    for (const auto& file : files) out.push_back(Describe(*file));
    return out;
  }

  // The folder's file IDs in listing order.
  std::vector<int64_t> Ids(int64_t folder) {
    CDBStatement st(m_db->Handle(),
                    "SELECT FileID FROM FilesToFolders AS L CROSS JOIN Files ON Files.ID=L.FileID WHERE "
                    "L.FolderID=?1 ORDER BY TrackOrder, lower(SortTitle) COLLATE DBNaturalSort ASC");
    st.BindInt64(1, folder);
    std::vector<int64_t> ids;
    while (st.Step() == SQLITE_ROW) ids.push_back(st.ColumnInt64(0));
    return ids;
  }

  // A file loaded alone, as a media request loads it.
  std::string Alone(int64_t id) {
    std::unique_ptr<CDBItemFile> file;
    EXPECT_TRUE(m_db->GetItemFile(id, file));
    return file ? Describe(*file) : "";
  }

  // The same files loaded one by one inside a savepoint, which keeps the
  // kept records out of it.
  std::vector<std::string> Fresh(int64_t folder) {
    const std::vector<int64_t> ids = Ids(folder);
    Exec("SAVEPOINT fresh");
    std::vector<std::string> out;
    for (int64_t id : ids) out.push_back(Alone(id));
    Exec("RELEASE fresh");
    return out;
  }

  void ExpectFresh(int64_t folder, const std::string& when) {
    const std::vector<std::string> expected = Fresh(folder);
    EXPECT_EQ(Listed(folder), expected) << when;
    EXPECT_EQ(Listed(folder), expected) << when << ", again";
    EXPECT_EQ(Listed<CDB::SharedFileList>(folder), expected) << when << ", shared";
    EXPECT_EQ(Listed<CDB::SharedFileList>(folder), expected) << when << ", shared again";
  }

  static void WriteInOtherProcess(const std::string& path, const char* sql) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      sqlite3* db = nullptr;
      int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
      if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
      }
      sqlite3_close(db);
      _exit(rc == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
};

TEST_F(FileRecordCacheTest, CloneCopiesEverything) {
  MakeFolder(1);
  std::unique_ptr<CDBItemFile> file;
  CDBStatement st(m_db->Handle(), "SELECT ID FROM Files");
  ASSERT_EQ(st.Step(), SQLITE_ROW);
  ASSERT_TRUE(m_db->GetItemFile(st.ColumnInt64(0), file));
  ASSERT_TRUE(file);
  file->AudioStreams[0]->Width = 7;
  file->Studios.push_back(std::make_unique<CDBMetadata>());
  file->Studios.back()->Data = "Studio";
  file->Advanced = 3;
  const auto copy = file->Clone();
  EXPECT_EQ(Describe(*copy), Describe(*file));
  EXPECT_NE(copy->AudioStreams[0].get(), file->AudioStreams[0].get());
  EXPECT_EQ(copy->AudioStreams[0]->Width, 7);
  EXPECT_EQ(copy->Advanced, 3);
}

TEST_F(FileRecordCacheTest, CopyToReusesTheTargetAndCopiesEverything) {
  MakeFolder(2);
  CDBStatement st(m_db->Handle(), "SELECT ID FROM Files ORDER BY ID");
  std::unique_ptr<CDBItemFile> first, second;
  ASSERT_EQ(st.Step(), SQLITE_ROW);
  ASSERT_TRUE(m_db->GetItemFile(st.ColumnInt64(0), first));
  ASSERT_EQ(st.Step(), SQLITE_ROW);
  ASSERT_TRUE(m_db->GetItemFile(st.ColumnInt64(0), second));
  ASSERT_TRUE(first && second);
  first->AudioStreams[0]->Width = 7;
  first->Advanced = 3;
  second->AudioStreams.push_back(std::make_unique<CDBStream>());
  second->Studios.push_back(std::make_unique<CDBMetadata>());
  const CDBStream* kept = second->AudioStreams[0].get();
  first->CopyTo(*second);
  EXPECT_EQ(Describe(*second), Describe(*first));
  EXPECT_EQ(second->AudioStreams.size(), 1u);
  EXPECT_EQ(second->AudioStreams[0].get(), kept);
  EXPECT_EQ(second->AudioStreams[0]->Width, 7);
  EXPECT_TRUE(second->Studios.empty());
  EXPECT_EQ(second->Advanced, 3);
}

TEST_F(FileRecordCacheTest, SharedListingsHandOutTheKeptRecordsAndCopiesStaySeparate) {
  const int64_t folder = MakeFolder(4);
  auto shared = [&] {
    CDB::FolderList folders;
    CDB::SharedFileList files;
    uint32_t total = 0;
    m_db->GetItemsChildren(folder, folders, files, total, 0, 50, nullptr);
    return files;
  };
  const CDB::SharedFileList once = shared(), twice = shared();
  ASSERT_EQ(once.size(), 4u);
  ASSERT_EQ(twice.size(), 4u);
  for (size_t i = 0; i < once.size(); ++i) EXPECT_EQ(once[i].get(), twice[i].get());
  CDB::FolderList folders;
  CDB::FileList copies;
  uint32_t total = 0;
  m_db->GetItemsChildren(folder, folders, copies, total, 0, 50, nullptr);
  ASSERT_EQ(copies.size(), 4u);
  const std::string before = Describe(*once[0]);
  EXPECT_EQ(Describe(*copies[0]), before);
  copies[0]->Title = "Changed";
  EXPECT_NE(copies[0].get(), once[0].get());
  EXPECT_EQ(Describe(*once[0]), before);
  EXPECT_EQ(Listed<CDB::SharedFileList>(folder)[0], before);
}

TEST_F(FileRecordCacheTest, ChangesOnThisConnectionAndInTransactions) {
  const int64_t folder = MakeFolder(6);
  ExpectFresh(folder, "first listing");
  EXPECT_GE(CFileRecordCache::Size(), 6u);
  Exec("UPDATE Files SET PlayCount=4 WHERE Title='T 2'");
  ExpectFresh(folder, "after a play count");
  Exec("UPDATE FileStreams SET Codec='aac' WHERE FileID=(SELECT ID FROM Files WHERE Title='T 3')");
  ExpectFresh(folder, "after a stream change");
  Exec("UPDATE Metadata SET Data='Renamed' WHERE Data='Genre 1'");
  ExpectFresh(folder, "after a metadata change");
  ASSERT_TRUE(m_db->BeginTransaction());
  Exec("UPDATE Files SET Title='Inside' WHERE Title='T 4'");
  ExpectFresh(folder, "inside a transaction");
  EXPECT_NE(Listed(folder)[4].find("Inside"), std::string::npos);
  m_db->RollbackTransaction();
  ExpectFresh(folder, "after the rollback");
  EXPECT_EQ(Listed(folder)[4].find("Inside"), std::string::npos);
}

TEST_F(FileRecordCacheTest, AnotherThreadsCommitIsSeen) {
  const int64_t folder = MakeFolder(5);
  ExpectFresh(folder, "before");
  std::thread writer([] {
    CDB* db = CDB::GetDB(true);
    ASSERT_TRUE(db && db->IsOpen());
    CDBFuncs::SQLExecute(db->Handle(), "UPDATE Metadata SET Data='Other' WHERE Data='Album 0'");
    CDB::CloseDB(false);
  });
  writer.join();
  ExpectFresh(folder, "after the other thread's change");
  EXPECT_NE(Listed(folder)[0].find("Other"), std::string::npos);
}

TEST_F(FileRecordCacheTest, AnotherProcessCommitIsSeen) {
  const int64_t folder = MakeFolder(5);
  ExpectFresh(folder, "before");
  WriteInOtherProcess(sqlite3_db_filename(m_db->Handle(), "main"),
                      "UPDATE FileStreams SET Codec='flac' WHERE FileID=(SELECT ID FROM Files WHERE Title='T 1')");
  ExpectFresh(folder, "after the other process's change");
  EXPECT_NE(Listed(folder)[1].find("flac"), std::string::npos);
}

// A file asked for alone shares the kept records and follows every commit.
TEST_F(FileRecordCacheTest, AFileAskedForAloneFollowsCommits) {
  const int64_t folder = MakeFolder(3);
  const int64_t id = Ids(folder)[1];
  Listed(folder);  // keeps the records
  EXPECT_EQ(Alone(id), Fresh(folder)[1]);
  Exec("UPDATE Files SET PlayCount=7 WHERE ID=" + std::to_string(id));
  EXPECT_NE(Alone(id).find("|7|"), std::string::npos);
  WriteInOtherProcess(sqlite3_db_filename(m_db->Handle(), "main"),
                      ("UPDATE FileStreams SET Codec='opus' WHERE FileID=" + std::to_string(id)).c_str());
  EXPECT_NE(Alone(id).find("s10:opus"), std::string::npos);
  EXPECT_EQ(Alone(id), Alone(id));
  EXPECT_EQ(Alone(id), Fresh(folder)[1]);
}

// A statement left running holds its connection on an older snapshot: what
// is read beside it is not kept.
TEST_F(FileRecordCacheTest, AReadOnAnOlderSnapshotIsNotKept) {
  const int64_t folder = MakeFolder(2);
  const int64_t id = Ids(folder)[0];
  CDBStatement running(m_db->Handle(), "SELECT ID FROM Files");
  ASSERT_EQ(running.Step(), SQLITE_ROW);
  WriteInOtherProcess(sqlite3_db_filename(m_db->Handle(), "main"),
                      ("UPDATE Files SET PlayCount=5 WHERE ID=" + std::to_string(id)).c_str());
  EXPECT_EQ(Alone(id).find("|5|"), std::string::npos);  // the older snapshot
  running.Reset();
  EXPECT_NE(Alone(id).find("|5|"), std::string::npos);
}

// The library file replaced under a running program (a restored copy): once
// the thread's connection is given up and a new one made, nothing read from
// the old file is handed out again.
TEST_F(FileRecordCacheTest, AReplacedFileIsNotTakenForTheOldOne) {
  const int64_t folder = MakeFolder(2);
  const int64_t id = Ids(folder)[0];
  Listed(folder);  // keeps the records
  EXPECT_EQ(Alone(id).find("|8|"), std::string::npos);
  const std::string path = sqlite3_db_filename(m_db->Handle(), "main");
  const std::string copy = path + ".copy";
  Exec("VACUUM INTO '" + copy + "'");
  WriteInOtherProcess(copy, ("UPDATE Files SET PlayCount=8 WHERE ID=" + std::to_string(id)).c_str());
  // Replaced with its journal files, as a restore would (the old ones stay
  // open to the connections on the old file until they close).
  ASSERT_EQ(std::rename(copy.c_str(), path.c_str()), 0);
  for (const char* suffix : {"-wal", "-shm"}) std::remove((path + suffix).c_str());
  CDB::CloseDB(false);
  m_db = CDB::GetDB(true);
  ASSERT_TRUE(m_db && m_db->IsOpen());
  EXPECT_NE(Alone(id).find("|8|"), std::string::npos);
  EXPECT_EQ(Listed(folder), Fresh(folder));
}

}  // namespace

// A record added before the batch took its generation may predate a commit:
// such a batch keeps nothing.
TEST_F(FileRecordCacheTest, RowsReadBeforeTheGenerationAreNotKept) {
  const int64_t folder = MakeFolder(3);
  const auto idOf = [this](const char* title) {
    CDBStatement st(m_db->Handle(), "SELECT ID FROM Files WHERE Title=?1");
    st.BindText(1, title);
    return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
  };
  const int64_t second = idOf("T 1");
  CDBFileBatch batch(*m_db, true);
  {
    CDBStatement st(m_db->Handle(), "SELECT * FROM Files WHERE Title='T 0'");
    ASSERT_EQ(st.Step(), SQLITE_ROW);
    batch.Add(st);
  }
  Exec("UPDATE Files SET PlayCount=9 WHERE Title='T 0'");
  ASSERT_TRUE(batch.AddByID({second}));
  CDB::FileList files;
  batch.Complete(files, false);
  ASSERT_EQ(files.size(), 2u);
  ExpectFresh(folder, "after a commit between the batch's reads");
}

// Once a commit moved the generation, the first look drops every record kept
// before it: no later look-up could match them.
TEST_F(FileRecordCacheTest, RecordsOfOlderGenerationsGoAtTheFirstNewerLook) {
  const int64_t folder = MakeFolder(4);
  ASSERT_EQ(Listed<CDB::SharedFileList>(folder).size(), 4u);
  EXPECT_EQ(CFileRecordCache::Size(), 4u);
  Exec("UPDATE Files SET PlayCount=1");
  EXPECT_NE(Alone(Ids(folder)[2]).find("|1|"), std::string::npos);
  EXPECT_EQ(CFileRecordCache::Size(), 1u);
}
