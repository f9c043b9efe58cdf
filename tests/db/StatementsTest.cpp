// The statement layer: preparing, stepping with retries and their log lines.
#include <functional>

#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "db/DBTestEnv.h"

namespace {

class StatementsTest : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    m_db = std::make_unique<CRawDB>(Root() + "statements.db");
    m_db->Exec("PRAGMA journal_mode=WAL; CREATE TABLE t (a UNIQUE, b)");
  }
  void TearDown() override {
    m_db.reset();
    CDBTestEnv::TearDown();
  }
  std::unique_ptr<CRawDB> m_db;
};

TEST_F(StatementsTest, CommentOnlyDoesNotPrepareAndLogsNothing) {
  sqlite3_stmt* st = nullptr;
  EXPECT_FALSE(CDBFuncs::SQLPrepare(m_db->Get(), &st, "/* nothing */ -- here"));
  EXPECT_EQ(st, nullptr);
  EXPECT_TRUE(Records().empty());
}

TEST_F(StatementsTest, BadSqlIsLoggedAsGiven) {
  sqlite3_stmt* st = nullptr;
  EXPECT_FALSE(CDBFuncs::SQLPrepare(m_db->Get(), &st, "SELECT '5%' FROM missing"));
  EXPECT_TRUE(Logged("Error in SQLite statement: 1 (no such table: missing) - SELECT '5%' FROM missing", LOG_SEVERE));
  EXPECT_EQ(CDBFuncs::SQLExecute(m_db->Get(), "SELECT '5%' FROM missing"), 1);
  EXPECT_FALSE(CDBFuncs::SQLPrepare(nullptr, &st, "SELECT 1"));
}

TEST_F(StatementsTest, NullStatement) {
  EXPECT_EQ(CDBFuncs::SQLStep(nullptr), 1);
  EXPECT_TRUE(Logged("SQLite statement pointer is empty!", LOG_SEVERE));
}

TEST_F(StatementsTest, RowsDoneAndConstraint) {
  EXPECT_EQ(CDBFuncs::SQLExecute(m_db->Get(), "INSERT INTO t VALUES('5%', 1)"), SQLITE_DONE);
  EXPECT_EQ(CDBFuncs::SQLExecute(m_db->Get(), "SELECT * FROM t"), SQLITE_ROW);
  EXPECT_EQ(CDBFuncs::SQLExecute(m_db->Get(), "INSERT INTO t VALUES('5%', 2)"), SQLITE_CONSTRAINT);
  EXPECT_TRUE(Logged("Failed due to constraint violation, retrying: INSERT INTO t VALUES('5%%', 2)", LOG_FINE));
  EXPECT_FALSE(Logged("Error processing SQL"));
}

TEST_F(StatementsTest, BoundTextsOutliveTheirSource) {
  CDBStatement insert(m_db->Get(), "INSERT INTO t VALUES(?1, ?2)");
  insert.BindText(1, std::string("a fairly long text that is no short string"));
  insert.BindNull(2);
  ASSERT_EQ(insert.Step(), SQLITE_DONE);
  CDBStatement select(m_db->Get(), "SELECT a, b FROM t");
  ASSERT_EQ(select.Step(), SQLITE_ROW);
  EXPECT_EQ(select.ColumnText(0), "a fairly long text that is no short string");
  EXPECT_EQ(select.ColumnText(1), "");  // NULL reads as an empty text
  EXPECT_TRUE(select.ColumnIsNull(1));
}

// A second connection holds the write lock for good: the insert is given up
// at the last try, after every warning.
TEST_F(StatementsTest, BusyStatementEscalatesAndGivesUp) {
  CRawDB holder(Root() + "statements.db");
  holder.Exec("BEGIN IMMEDIATE");
  EXPECT_EQ(CDBFuncs::SQLExecute(m_db->Get(), "INSERT INTO t VALUES(1, 1)"), SQLITE_BUSY);
  const std::string sql = "INSERT INTO t VALUES(1, 1)";
  EXPECT_TRUE(Logged("SQL query is taking a bit longer than it should (n = 5): " + sql, LOG_INFO));
  EXPECT_TRUE(Logged("SQL query is taking longer than usual due to a locked database! (n = 10): " + sql, LOG_INFO));
  EXPECT_TRUE(Logged("SQL query is taking longer than usual due to a locked database! (n = 15): " + sql, LOG_SEVERE));
  EXPECT_TRUE(Logged("Timeout while waiting for SQLite statement! (" + sql + ")", LOG_SEVERE));
  EXPECT_TRUE(Logged("Multiple tries: 20 (" + sql + ")", LOG_FINEST));
  EXPECT_TRUE(Logged("Error processing SQL: 5 (" + sql + ")", LOG_SEVERE));
  holder.Exec("COMMIT");
}

// The holder lets go during the n-th busy answer: n counted tries.
class CountedRelease {
public:
  CountedRelease(CRawDB& holder, int releaseAt) : m_holder(holder), m_releaseAt(releaseAt) {}
  static int Handler(void* self, int) {
    auto* me = static_cast<CountedRelease*>(self);
    if (++me->m_calls == me->m_releaseAt) me->m_holder.Exec("COMMIT");
    return 0;  // report busy at once
  }

private:
  CRawDB& m_holder;
  int m_releaseAt;
  int m_calls = 0;
};

TEST_F(StatementsTest, TriesAreLoggedFromThreeOn) {
  for (int tries : {2, 3}) {
    SCOPED_TRACE(tries);
    ClearLog();
    CRawDB holder(Root() + "statements.db");
    holder.Exec("BEGIN IMMEDIATE");
    CountedRelease release(holder, tries);
    sqlite3_busy_handler(m_db->Get(), &CountedRelease::Handler, &release);
    const std::string sql = "INSERT INTO t VALUES(" + std::to_string(tries) + ", 0)";
    EXPECT_EQ(CDBFuncs::SQLExecute(m_db->Get(), sql.c_str()), SQLITE_DONE);
    EXPECT_EQ(Logged("Multiple tries: 3 (" + sql + ")", LOG_FINEST), tries == 3);
    EXPECT_FALSE(Logged("Multiple tries: 2"));
    sqlite3_busy_handler(m_db->Get(), nullptr, nullptr);
  }
}

// SQLite's error log: 283 is silent, 261/262/517 are fine detail, the rest warnings.
TEST_F(StatementsTest, ErrorLogCallbackLevels) {
  struct Case {
    int code;
    int level;  // 0: not logged
  };
  const Case cases[] = {{283, 0}, {261, LOG_FINER}, {262, LOG_FINER}, {517, LOG_FINER}, {1, LOG_WARNING}, {14, LOG_WARNING}};
  char context[] = "Main";
  for (const Case& c : cases) {
    ClearLog();
    SQLiteErrorCallback(context, c.code, "message");
    const std::string text = "Main: " + std::to_string(c.code) + ": message";
    if (c.level == 0)
      EXPECT_TRUE(Records().empty()) << c.code;
    else
      EXPECT_TRUE(Logged(text, c.level)) << c.code;
  }
}

}  // namespace
