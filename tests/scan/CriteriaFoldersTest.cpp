// The criteria thread filing files into dynamic folders that build subfolders.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "core/db/DBHelper.h"
#include "core/library/CriteriaCodes.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "library/LibraryFixture.h"

namespace {

class CriteriaFoldersTest : public CLibraryFixture {
protected:
  void SetUp() override {
    CLibraryFixture::SetUp();
    m_helper = CDBHelper::GetDB(true);
    ASSERT_TRUE(m_helper && m_helper->IsOpen());
  }

  static std::unique_ptr<CDBCriteria> Rule(int type, int operand, int64_t value, bool folders) {
    auto rule = std::make_unique<CDBCriteria>();
    rule->Type = type;
    rule->Operand = operand;
    rule->NumericValue = value;
    rule->Value = std::to_string(value);
    rule->Folders = folders;
    rule->RelationSibling = 1;
    rule->RelationChild = 1;
    return rule;
  }
  // A "Genre/Artist" folder: genres, each with its artists, as subfolders.
  int64_t AddGenreArtistFolder() {
    const int64_t id = AddFolder(31, 1, "Genre/Artist", 7);
    auto genre = Rule(vxm::kCriteriaGenre, 3, 0, true);
    genre->FirstChild = Rule(vxm::kCriteriaArtist, 3, 0, true);
    EXPECT_GT(m_db->AddCriteria(*genre, id, 0, false), 0);
    return id;
  }
  // `count` songs of genre "Rock" by artist "X".
  std::vector<int64_t> AddRockSongs(int count) {
    std::vector<int64_t> files;
    for (int i = 0; i < count; ++i) {
      files.push_back(AddFile(10, "song " + std::to_string(i)));
      AddMetadata(files.back(), 3, "Rock");
      AddMetadata(files.back(), 4, "X");
    }
    return files;
  }
  // Queues and files `fileId` on `criteria`; true when a row was handled.
  bool Process(CThreadProcessCriteria& criteria, int64_t fileId) {
    criteria.AddItem(fileId);
    criteria.FlushItems();
    return criteria.ProcessFiles();
  }
  int64_t Child(int64_t parent, const std::string& title) {
    return Int("SELECT ID FROM Folders WHERE ParentID=" + std::to_string(parent) + " AND Title='" + title + "'");
  }
  bool Linked(int64_t fileId, int64_t folderId) {
    return Int("SELECT COUNT(*) FROM FilesToFolders WHERE FileID=" + std::to_string(fileId) +
               " AND FolderID=" + std::to_string(folderId)) == 1;
  }
  std::function<void(int)> Recorder() {
    return [this](int index) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_signals.push_back(index);
    };
  }
  std::vector<int> Signals() {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_signals, {});
  }

  CDBHelper* m_helper = nullptr;
  std::mutex m_lock;
  std::vector<int> m_signals;
};

TEST_F(CriteriaFoldersTest, GenreArtistFolders) {
  const int64_t dynamic = AddGenreArtistFolder();
  const int64_t file = AddFile(10, "song");
  AddMetadata(file, 3, "Rock");
  AddMetadata(file, 3, "Pop");
  AddMetadata(file, 4, "X");
  CThreadProcessCriteria criteria(true, Recorder());
  ASSERT_TRUE(Process(criteria, file));
  for (const char* genre : {"Rock", "Pop"}) {
    const int64_t genreId = Child(dynamic, genre);
    ASSERT_GT(genreId, 0) << genre;
    EXPECT_EQ(Int("SELECT Subtype FROM Folders WHERE ID=" + std::to_string(genreId)), 8);
    EXPECT_TRUE(Linked(file, Child(genreId, "X"))) << genre;
    EXPECT_FALSE(Linked(file, genreId));
  }
  EXPECT_EQ(Signals(), std::vector<int>{8});
  EXPECT_EQ(m_helper->GetCriteriaToProcessCount(), 0);

  // A second run changes no row.
  const int64_t folders = Int("SELECT COUNT(*) FROM Folders"), links = Int("SELECT COUNT(*) FROM FilesToFolders");
  ASSERT_TRUE(Process(criteria, file));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Folders"), folders);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FilesToFolders"), links);
  Signals();

  // A genre change moves the links; the old folder stays.
  Exec("DELETE FROM MetadataToFiles WHERE DataID=(SELECT ID FROM Metadata WHERE Data='Pop')");
  AddMetadata(file, 3, "Jazz");
  ASSERT_TRUE(Process(criteria, file));
  EXPECT_TRUE(Linked(file, Child(Child(dynamic, "Jazz"), "X")));
  EXPECT_FALSE(Linked(file, Child(Child(dynamic, "Pop"), "X")));
  EXPECT_TRUE(Linked(file, Child(Child(dynamic, "Rock"), "X")));
  EXPECT_EQ(Signals(), (std::vector<int>{8, 6}));
}

TEST_F(CriteriaFoldersTest, WaitingFilesShareOneCommitAndSignalAfterIt) {
  const int64_t dynamic = AddGenreArtistFolder();
  const std::vector<int64_t> files = AddRockSongs(5);
  std::vector<bool> committed;
  CThreadProcessCriteria criteria(true, [&](int) { committed.push_back(sqlite3_get_autocommit(m_db->Handle()) != 0); });
  // The first file makes the folders, which ends its batch: the folder tree reads them committed.
  for (int64_t file : files) criteria.AddItem(file);
  criteria.FlushItems();
  ASSERT_TRUE(criteria.ProcessFiles());
  EXPECT_EQ(m_helper->GetCriteriaToProcessCount(), 4);
  // The others only link: one call (more only when the batch's time runs out
  // on a loaded machine), each call one commit and one signal once it has landed.
  size_t calls = 1;
  while (m_helper->GetCriteriaToProcessCount() > 0 && calls < 5) {
    ASSERT_TRUE(criteria.ProcessFiles());
    ++calls;
  }
  EXPECT_EQ(m_helper->GetCriteriaToProcessCount(), 0);
  for (int64_t file : files) EXPECT_TRUE(Linked(file, Child(Child(dynamic, "Rock"), "X"))) << file;
  EXPECT_EQ(committed, std::vector<bool>(calls, true));
  EXPECT_FALSE(criteria.ProcessFiles());
}

// The folders a batch changes are told once each (one UpdateIDs row write
// per folder and batch, after its commit), not once for every file filed.
TEST_F(CriteriaFoldersTest, ABatchTellsEachChangedFolderOnce) {
  const int64_t dynamic = AddGenreArtistFolder();
  const std::vector<int64_t> files = AddRockSongs(5);
  int writes = 0;
  const auto count = [](unsigned, void* context, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql && std::string_view(sql).find("INTO UpdateIDs") != std::string_view::npos) ++*static_cast<int*>(context);
    return 0;
  };
  sqlite3_trace_v2(m_helper->Handle(), SQLITE_TRACE_STMT, count, &writes);
  CThreadProcessCriteria criteria(true, Recorder());
  for (int64_t file : files) criteria.AddItem(file);
  criteria.FlushItems();
  int calls = 0;
  while (m_helper->GetCriteriaToProcessCount() > 0 && calls < 5) {
    ASSERT_TRUE(criteria.ProcessFiles());
    ++calls;
  }
  sqlite3_trace_v2(m_helper->Handle(), 0, nullptr, nullptr);
  EXPECT_EQ(m_helper->GetCriteriaToProcessCount(), 0);
  // Every batch changes the same folders: the dynamic folder, its genre and
  // the folders the library's own rules file a song into.
  std::vector<int64_t> updated;
  m_helper->GetUpdateIDs(updated);
  EXPECT_NE(std::find(updated.begin(), updated.end(), dynamic), updated.end());
  EXPECT_NE(std::find(updated.begin(), updated.end(), Child(dynamic, "Rock")), updated.end());
  EXPECT_EQ(writes, calls * static_cast<int>(updated.size()));
}

TEST_F(CriteriaFoldersTest, ManagerSignalsAndDirectLinks) {
  const int64_t dynamic = AddGenreArtistFolder();
  const int64_t byType = AddFolder(31, 1, "Music only", 7);
  EXPECT_GT(m_db->AddCriteria(*Rule(vxm::kCriteriaType, 1, 10, false), byType, 0, false), 0);
  const int64_t file = AddFile(10, "song");
  AddMetadata(file, 3, "Rock");
  CThreadProcessCriteria criteria(false, Recorder());
  ASSERT_TRUE(Process(criteria, file));
  EXPECT_TRUE(Linked(file, byType));
  // No artist: the genre folder itself takes the file.
  EXPECT_TRUE(Linked(file, Child(dynamic, "Rock")));
  EXPECT_EQ(Signals(), (std::vector<int>{3, 7}));
  CDBStatement created(m_helper->Handle(), "SELECT COUNT(*) FROM FoldersToProcess WHERE Type=1");
  ASSERT_EQ(created.Step(), SQLITE_ROW);
  EXPECT_GT(created.ColumnInt64(0), 0);
  // A file that no longer meets the rule leaves the folder.
  Exec("UPDATE Files SET Type=11 WHERE ID=" + std::to_string(file));
  ASSERT_TRUE(Process(criteria, file));
  EXPECT_FALSE(Linked(file, byType));
  EXPECT_EQ(Signals(), (std::vector<int>{3, 7, 5}));
}

// A generating rule whose outcome is false joined by "and" ends the folder's
// rules, also when it made folders: the rule after it never links the file.
TEST_F(CriteriaFoldersTest, FailedGeneratingRuleEndsTheFoldersRules) {
  const int64_t dynamic = AddGenreArtistFolder();
  EXPECT_GT(m_db->AddCriteria(*Rule(vxm::kCriteriaType, 1, 10, false), dynamic, 0, false), 0);
  struct SCase {
    const char* artist;  // "" for none: the artist child fails
    bool direct;         // linked to the dynamic folder itself by the second rule
  };
  for (const SCase& c : {SCase{"", false}, SCase{"X", true}}) {
    SCOPED_TRACE(c.artist);
    const int64_t file = AddFile(10, std::string("song ") + c.artist);
    AddMetadata(file, 3, "Rock");
    if (*c.artist) AddMetadata(file, 4, c.artist);
    CThreadProcessCriteria criteria(true, Recorder());
    ASSERT_TRUE(Process(criteria, file));
    EXPECT_GT(Child(dynamic, "Rock"), 0);
    EXPECT_EQ(Linked(file, dynamic), c.direct);
  }
}

TEST_F(CriteriaFoldersTest, MonthUnderYearKeepsTheYearsOwnSort) {
  const int64_t dynamic = AddFolder(31, 1, "Year/Month", 7, 0, "", 19);
  auto year = Rule(vxm::kCriteriaYear, 6, 0, true);
  year->FirstChild = Rule(vxm::kCriteriaMonth, 6, 0, true);
  ASSERT_GT(m_db->AddCriteria(*year, dynamic, 0, false), 0);
  const int64_t file = AddFile(10, "song");
  Exec("UPDATE Files SET Year=2020, Month=3 WHERE ID=" + std::to_string(file));
  const int64_t noMonth = AddFile(10, "other");
  Exec("UPDATE Files SET Year=2021, Month=0 WHERE ID=" + std::to_string(noMonth));
  CThreadProcessCriteria criteria(true, Recorder());
  ASSERT_TRUE(Process(criteria, file));
  ASSERT_TRUE(Process(criteria, noMonth));
  const int64_t yearId = Child(dynamic, "2020");
  ASSERT_GT(yearId, 0);
  EXPECT_EQ(Int("SELECT SortAttribute FROM Folders WHERE ID=" + std::to_string(yearId)), 0);
  const int64_t monthId = Int("SELECT ID FROM Folders WHERE ParentID=" + std::to_string(yearId));
  EXPECT_EQ(Int("SELECT FolderOrder FROM Folders WHERE ID=" + std::to_string(monthId)), 3);
  EXPECT_EQ(Int("SELECT SortAttribute FROM Folders WHERE ID=" + std::to_string(monthId)), 19);
  EXPECT_TRUE(Linked(file, monthId));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Folders WHERE ParentID=" + std::to_string(Child(dynamic, "2021"))), 0);
}

TEST_F(CriteriaFoldersTest, WaitsForProcessingAndDropsMissingFiles) {
  AddGenreArtistFolder();
  CThreadProcessCriteria criteria(true, Recorder());
  ASSERT_EQ(CDBFuncs::SQLExecute(m_helper->Handle(), "INSERT INTO ItemsToProcess (ItemID,ItemType,Status) VALUES(5,10,0)"),
            SQLITE_DONE);
  criteria.AddItem(4242);
  criteria.FlushItems();
  EXPECT_FALSE(criteria.ProcessFiles());
  ASSERT_EQ(CDBFuncs::SQLExecute(m_helper->Handle(), "DELETE FROM ItemsToProcess"), SQLITE_DONE);
  EXPECT_TRUE(criteria.ProcessFiles());
  EXPECT_TRUE(Logged("File not found: 4242"));
  EXPECT_EQ(m_helper->GetCriteriaToProcessCount(), 0);
}

TEST_F(CriteriaFoldersTest, ThreadFilesQueuedFilesAndStops) {
  const int64_t dynamic = AddGenreArtistFolder();
  const int64_t file = AddFile(10, "song");
  AddMetadata(file, 3, "Rock");
  AddMetadata(file, 4, "X");
  CThreadProcessCriteria criteria(true, Recorder());
  ASSERT_EQ(criteria.Start(), 0);
  criteria.AddItem(file);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Child(dynamic, "Rock") <= 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  criteria.Stop();
  EXPECT_GT(Child(Child(dynamic, "Rock"), "X"), 0);
}

TEST_F(CriteriaFoldersTest, FilesMarkedByARunThatStoppedAreFiledAgain) {
  const int64_t dynamic = AddGenreArtistFolder();
  const int64_t file = AddFile(10, "song");
  AddMetadata(file, 3, "Rock");
  AddMetadata(file, 4, "X");
  // A run that stopped before its commit landed: the row is marked, the links are not there.
  m_helper->AddItemToProcessed(file, 0);
  m_helper->SetCriteriaProcessed(file, 2);
  ASSERT_EQ(m_helper->GetCriteriaToProcessCount(), 0);
  CThreadProcessCriteria criteria(true, Recorder());
  ASSERT_EQ(criteria.Start(), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Child(dynamic, "Rock") <= 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  criteria.Stop();
  EXPECT_GT(Child(Child(dynamic, "Rock"), "X"), 0);
}

}  // namespace
