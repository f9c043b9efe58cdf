/*
 * Adds media folders to a new library and checks under which root records they land. The fixture
 * opens the configuration database and then the main one; the tests create real folders on disk,
 * pass them to Add and read the Folders table back with SQL. The last test also checks how a
 * folder's kinds are found from the files in it.
 */
#include "server/FirstRunFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBStatement.h"
#include "core/library/MediaExtensions.h"
#include "support/TestEnv.h"

namespace {

class FirstRunFoldersTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    ASSERT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
    m_db = CDB::GetDB(true);
    ASSERT_TRUE(m_db && m_db->IsOpen());
  }
  void TearDown() override {
    // Both connections are closed before the base class tears down the environment they were
    // opened in.
    CDB::CloseDB(true);
    CDBConfig::CloseDB(true);
    CTestEnv::TearDown();
  }
  CDB* m_db = nullptr;
};

TEST_F(FirstRunFoldersTest, ExistingFoldersGoUnderTheirMediaRoot) {
  const std::string music = Root() + "My Music", videos = Root() + "Films";
  mkdir(music.c_str(), 0700);
  mkdir(videos.c_str(), 0700);
  ASSERT_TRUE(CFirstRunFolders::IsNewLibrary(*m_db));
  // Two of three are added, as the missing folder is skipped. One path has a trailing slash and
  // one has none; the query below expects the stored music path to end in one.
  EXPECT_EQ(CFirstRunFolders::Add(*m_db, {{music, 10}, {videos + "/", 11}, {Root() + "missing", 12}}), 2);
  EXPECT_FALSE(CFirstRunFolders::IsNewLibrary(*m_db));

  CDBStatement st(m_db->Handle(), "SELECT Title, Path, ParentID FROM Folders WHERE Type=32 AND Subtype=4 ORDER BY ID");
  // 100 is SQLite's code for a row and 101 the one for no more rows.
  ASSERT_EQ(st.Step(), 100);
  EXPECT_EQ(st.ColumnText(0), "My Music Folder");
  EXPECT_EQ(st.ColumnText(1), music + "/");
  // Type 10 leads to the root with subtype 3, type 11 to the one with subtype 1.
  EXPECT_EQ(st.ColumnInt64(2), m_db->GetFolderIDBySubtype(3));
  ASSERT_EQ(st.Step(), 100);
  EXPECT_EQ(st.ColumnText(0), "Films Folder");
  EXPECT_EQ(st.ColumnInt64(2), m_db->GetFolderIDBySubtype(1));
  EXPECT_EQ(st.Step(), 101);
}

// A folder goes under the root of every kind of file in it (or below), with
// that kind's extensions, plus the root of the kind it was given; an empty
// folder of no given kind goes under all three.
TEST_F(FirstRunFoldersTest, FoldersGoUnderTheRootOfEachKindTheyHold) {
  // The folder is made even when no names are given, which the empty cases need. A name may hold
  // subfolders, so its parent is created too.
  const auto make = [&](const std::string& folder, std::initializer_list<const char*> names) {
    std::filesystem::create_directories(Root() + folder);
    for (const char* name : names) {
      std::filesystem::create_directories(std::filesystem::path(Root() + folder + "/" + name).parent_path());
      vxmtest::WriteFile(Root() + folder + "/" + name, "x");
    }
    return Root() + folder;
  };
  // "Mixed" also covers an upper-case extension, a file two levels down and a text file that
  // counts for nothing. "Given" holds only music but is added as type 11, so it gets roots 1 and
  // 3.
  const struct {
    std::string path;
    int type;
    std::vector<int> roots;  // root subtypes: 3 music, 1 video, 2 pictures
  } cases[] = {
      {make("Mixed", {"song.MP3", "film.mkv", "deep/er/photo.jpg", "notes.txt"}), 0, {1, 2, 3}},
      {make("Tunes", {"a.flac", "b.ogg", "cover.txt"}), 0, {3}},
      {make("Given", {"a.flac"}), 11, {1, 3}},
      {make("Disc", {"VIDEO_TS/VIDEO_TS.IFO"}), 0, {1}},
      {make("Empty", {}), 0, {1, 2, 3}},
      {make("EmptyMusic", {}), 10, {3}},
  };
  // Add counts records, not paths: one folder under three roots gives 3.
  ASSERT_EQ(CFirstRunFolders::Add(*m_db, {{cases[0].path, 0}}), 3);
  for (size_t i = 1; i < std::size(cases); ++i) CFirstRunFolders::Add(*m_db, {{cases[i].path, cases[i].type}});
  const std::map<int, std::string> extensions = {{3, AudioExtensions}, {1, VideoExtensions}, {2, ImageExtensions}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Joins each folder to its parent to learn the root's subtype. A double record would show as a
    // repeated number.
    CDBStatement st(m_db->Handle(), "SELECT Folders.FileExtensions, Roots.Subtype FROM Folders JOIN Folders AS Roots "
                                    "ON Roots.ID=Folders.ParentID WHERE Folders.Type=32 AND Folders.Path=?1 "
                                    "ORDER BY Roots.Subtype");
    st.BindText(1, c.path + "/");
    std::vector<int> roots;
    while (st.Step() == 100) {
      roots.push_back(st.ColumnInt(1));
      EXPECT_EQ(st.ColumnText(0), extensions.at(st.ColumnInt(1)));
    }
    std::vector<int> expected = c.roots;
    // Sorted to match the query's ORDER BY.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(roots, expected);
  }
  // The look stops after its budget of entries (one a level here).
  make("Late", {"a/b/c/song.mp3"});
  EXPECT_EQ(CFirstRunFolders::KindsIn(Root() + "Late"), CFirstRunFolders::kMusic);
  // a, b, c and song.mp3 are four entries, so a budget of 4 just reaches the song and 3 ends at c
  // with no kind found.
  EXPECT_EQ(CFirstRunFolders::KindsIn(Root() + "Late", 4), CFirstRunFolders::kMusic);
  EXPECT_EQ(CFirstRunFolders::KindsIn(Root() + "Late", 3), 0);
}

}  // namespace
