// Kept statements: handed out once at a time, back reset with no bindings,
// and finalized when the cache clears or the handle changes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/db/DBStatementCache.h"

namespace {

class StatementCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(":memory:", &m_other), SQLITE_OK);
  }
  void TearDown() override {
    m_cache.Clear();
    EXPECT_EQ(sqlite3_close(m_db), SQLITE_OK) << "a statement outlived the cache";
    EXPECT_EQ(sqlite3_close(m_other), SQLITE_OK) << "a statement outlived the cache";
  }

  CDBStatementCache m_cache;
  sqlite3* m_db = nullptr;
  sqlite3* m_other = nullptr;
};

constexpr const char* kSql = "SELECT ?1 UNION ALL SELECT 2";

TEST_F(StatementCacheTest, TakenOnceAndGivenBackClean) {
  sqlite3_stmt* first = m_cache.Take(m_db, kSql);
  sqlite3_stmt* second = m_cache.Take(m_db, kSql);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  sqlite3_bind_int(first, 1, 7);
  ASSERT_EQ(sqlite3_step(first), SQLITE_ROW);
  m_cache.Give(first);
  m_cache.Give(second);  // the text is kept already: finalized
  EXPECT_EQ(m_cache.Size(), 1u);
  EXPECT_EQ(sqlite3_next_stmt(m_db, nullptr), first);
  EXPECT_EQ(sqlite3_next_stmt(m_db, first), nullptr);
  sqlite3_stmt* again = m_cache.Take(m_db, kSql);
  EXPECT_EQ(again, first);
  EXPECT_FALSE(sqlite3_stmt_busy(again));
  ASSERT_EQ(sqlite3_step(again), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_type(again, 0), SQLITE_NULL);
  m_cache.Give(again);
}

TEST_F(StatementCacheTest, AnotherHandleEndsTheKeptStatements) {
  sqlite3_stmt* mine = m_cache.Take(m_db, kSql);
  m_cache.Give(m_cache.Take(m_db, "SELECT 1"));
  sqlite3_stmt* other = m_cache.Take(m_other, kSql);
  EXPECT_EQ(sqlite3_next_stmt(m_db, nullptr), mine);  // the kept one went
  m_cache.Give(mine);                                  // of the old handle: finalized
  EXPECT_EQ(sqlite3_next_stmt(m_db, nullptr), nullptr);
  m_cache.Give(other);
  EXPECT_EQ(m_cache.Size(), 1u);
}

}  // namespace
