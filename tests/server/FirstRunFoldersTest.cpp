#include "server/FirstRunFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBStatement.h"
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
  EXPECT_EQ(CFirstRunFolders::Add(*m_db, {{music, 10}, {videos + "/", 11}, {Root() + "missing", 12}}), 2);
  EXPECT_FALSE(CFirstRunFolders::IsNewLibrary(*m_db));

  CDBStatement st(m_db->Handle(), "SELECT Title, Path, ParentID FROM Folders WHERE Type=32 AND Subtype=4 ORDER BY ID");
  ASSERT_EQ(st.Step(), 100);
  EXPECT_EQ(st.ColumnText(0), "My Music Folder");
  EXPECT_EQ(st.ColumnText(1), music + "/");
  EXPECT_EQ(st.ColumnInt64(2), m_db->GetFolderIDBySubtype(3));
  ASSERT_EQ(st.Step(), 100);
  EXPECT_EQ(st.ColumnText(0), "Films Folder");
  EXPECT_EQ(st.ColumnInt64(2), m_db->GetFolderIDBySubtype(1));
  EXPECT_EQ(st.Step(), 101);
}

}  // namespace
