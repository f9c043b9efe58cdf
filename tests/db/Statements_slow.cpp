// The statement layer with its real figures: SQLite's own 30 s busy wait, and
// the warnings at 6000, 15000 and 30000 tries before giving up at 60000.
#include <chrono>
#include <thread>

#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "db/DBTestEnv.h"
#include "kit/Event.h"

namespace {

class StatementsSlowTest : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    CDBFuncs::SetRetryFigures(CDBRetryFigures());
  }
};

// Another connection holds the write lock for a while: the insert waits
// inside SQLite and succeeds once the holder commits.
TEST_F(StatementsSlowTest, InsertWaitsForTheWriter) {
  CDBConfig* db = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(db->IsOpen());
  CEvent holding;
  std::thread holder([&] {
    CDBConfig* other = CDBConfig::GetDB(true, false);
    ASSERT_TRUE(other->BeginTransaction());
    holding.Set();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    other->EndTransaction();
  });
  ASSERT_TRUE(holding.Wait(std::chrono::milliseconds(10000)));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CDBFuncs::SQLExecute(db->Handle(), "INSERT INTO ServerIDs VALUES(NULL, 'a', 'b')"), SQLITE_DONE);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(Logged("Multiple tries"));
  holder.join();
}

// A table that stays locked (a statement of the same connection still reads
// it) is retried 60000 times, 1 ms apart, with the warnings on the way.
TEST_F(StatementsSlowTest, LockedStatementGivesUpAfterTheLastTry) {
  CDBConfig* db = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(db->IsOpen());
  ASSERT_EQ(CDBFuncs::SQLExecute(db->Handle(), "INSERT INTO ServerIDs VALUES(NULL, 'a', 'b')"), SQLITE_DONE);
  ASSERT_EQ(CDBFuncs::SQLExecute(db->Handle(), "INSERT INTO ServerIDs VALUES(NULL, 'c', 'd')"), SQLITE_DONE);
  CDBStatement reading(db->Handle(), "SELECT * FROM ServerIDs");
  ASSERT_EQ(reading.Step(), SQLITE_ROW);
  const std::string sql = "DROP TABLE ServerIDs";
  EXPECT_EQ(CDBFuncs::SQLExecute(db->Handle(), sql.c_str()), SQLITE_LOCKED);
  EXPECT_TRUE(Logged("SQL query is taking a bit longer than it should (n = 6000): " + sql, LOG_INFO));
  EXPECT_TRUE(Logged("SQL query is taking longer than usual due to a locked database! (n = 15000): " + sql, LOG_INFO));
  EXPECT_TRUE(Logged("SQL query is taking longer than usual due to a locked database! (n = 30000): " + sql, LOG_SEVERE));
  EXPECT_TRUE(Logged("Timeout while waiting for SQLite statement! (" + sql + ")", LOG_SEVERE));
  EXPECT_TRUE(Logged("Multiple tries: 60000 (" + sql + ")", LOG_FINEST));
  EXPECT_TRUE(Logged("Error processing SQL: 6 (" + sql + ")", LOG_SEVERE));
}

}  // namespace
