// Data generations of database files: a commit by another connection moves
// the generation; a file put in another's place under the same name (a
// restored copy) has generations of its own, whichever connection asks first.
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "core/db/DBConnection.h"
#include "core/db/DataVersion.h"
#include "db/DBTestEnv.h"

namespace {

class CPlainConnection : public CDBConnection {
public:
  CPlainConnection() : CDBConnection(false, CDBLockOrder::kUnranked) {}
  bool Open(const std::string& path) { return OpenFile(path, false) == SQLITE_OK; }
};

class DataVersionTest : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    m_path = Root() + "versions.db";
    Exec(m_path, "PRAGMA journal_mode=WAL; CREATE TABLE T(V INTEGER); INSERT INTO T VALUES(1);");
  }
  void TearDown() override {
    CDataVersion::Close();
    CDBTestEnv::TearDown();
  }
  // Runs `sql` on a connection of its own, closed afterwards.
  static void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  std::string m_path;
};

TEST_F(DataVersionTest, ACommitElsewhereMovesTheGeneration) {
  CPlainConnection reader;
  ASSERT_TRUE(reader.Open(m_path));
  const uint64_t first = CDataVersion::Generation(reader);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(CDataVersion::Generation(reader), first);
  Exec(m_path, "UPDATE T SET V=2");
  const uint64_t second = CDataVersion::Generation(reader);
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);
}

// A copy renamed over the file while a connection on the old one stays open
// (no connection hand-out in between): the new file's readers must not get
// the old file's generation, nor keep it after a commit to the new file.
TEST_F(DataVersionTest, AFileReplacedUnderItsNameHasGenerationsOfItsOwn) {
  CPlainConnection old;
  ASSERT_TRUE(old.Open(m_path));
  const uint64_t before = CDataVersion::Generation(old);
  ASSERT_NE(before, 0u);

  const std::string copy = m_path + ".copy";
  Exec(m_path, "VACUUM INTO '" + copy + "'");
  Exec(copy, "UPDATE T SET V=9");
  ASSERT_EQ(std::rename(copy.c_str(), m_path.c_str()), 0);
  for (const char* suffix : {"-wal", "-shm"}) std::remove((m_path + suffix).c_str());

  CPlainConnection fresh;
  ASSERT_TRUE(fresh.Open(m_path));
  const uint64_t now = CDataVersion::Generation(fresh);
  EXPECT_NE(now, before);
  EXPECT_EQ(CDataVersion::Generation(old), before);  // the old file did not change
  Exec(m_path, "UPDATE T SET V=10");
  const uint64_t after = CDataVersion::Generation(fresh);
  EXPECT_NE(after, now);
  EXPECT_NE(after, before);
  // Asked first after the watchers closed, the old connection gets none: its
  // file's name holds another file now.
  CDataVersion::Close();
  EXPECT_EQ(CDataVersion::Generation(old), 0u);
  EXPECT_NE(CDataVersion::Generation(fresh), 0u);
}

}  // namespace
